/*
 * Maps UNC paths to local files. Parse splits a path into server, share and components.
 * IsThisComputer and IsValidServerName decide whether a server is local or may be contacted.
 * LocalPath resolves a local share through LocalShareRoot, then JoinBelow, which uses Normalise to
 * keep the result under the share's directory.
 */
#include "platform/unc_path.h"

#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <strings.h>
#include <unistd.h>

namespace wdl::unc {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Runs of separators count as one and empty components vanish, so "a//b/" gives ["a", "b"].
std::vector<std::string> SplitComponents(std::string_view text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !IsSeparator(text[i]))
            ++i;
        if (i > start) parts.emplace_back(text.substr(start, i - start));
    }
    return parts;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The size test comes first, so strncasecmp never compares past the end of either view.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

std::optional<UncPath> Parse(std::string_view text) {
    // For example, \\srv\share\x\y gives server "srv", share "share" and rest ["x", "y"].
    if (text.size() < 3 || !IsSeparator(text[0]) || !IsSeparator(text[1])) return std::nullopt;
    // A third separator would make an empty server name.
    if (IsSeparator(text[2])) return std::nullopt;
    auto parts = SplitComponents(text.substr(2));
    if (parts.empty()) return std::nullopt;
    UncPath p;
    p.server = parts[0];
    if (parts.size() > 1) p.share = parts[1];
    for (size_t i = 2; i < parts.size(); ++i)
        p.rest.push_back(parts[i]);
    return p;
}

std::string HostName() {
    char name[256] = {};
    // One byte is held back and the array is zeroed, so a truncated name still ends in NUL.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

bool IsThisComputer(std::string_view server) {
    if (server == "." || server == "127.0.0.1" || EqualsNoCase(server, "localhost")) return true;
    std::string host = HostName();
    return !host.empty() && EqualsNoCase(server, host);
}

bool IsValidServerName(std::string_view server) {
    if (server.empty() || server.size() > 255) return false;
    for (unsigned char c : server) {
        // Rejects blanks, control bytes and DEL; bytes from 0x80 up pass.
        if (c <= ' ' || c == 0x7f) return false;
        if (std::string_view("@;:/?#%\\").find(char(c)) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string> LocalShareRoot(const std::string& share) {
    if (share.empty()) return std::nullopt;
    // The table is read first, so it can move C$ elsewhere. An empty value counts as absent.
    if (auto key = reg::RegKey::Open(reg::kLocalMachine, kSharesKey, false)) {
        std::string dir;
        if (key->GetString(share, dir) && !dir.empty()) return dir;
    }
    if (EqualsNoCase(share, "C$")) return std::string("/");
    return std::nullopt;
}

std::optional<std::vector<std::string>> Normalise(const std::vector<std::string>& rest) {
    std::vector<std::string> kept;
    for (const auto& part : rest) {
        if (part == ".") continue;
        // ".." drops the last kept component; with none left, the path would climb above the root.
        // ["a", "..", ".."] gives nothing, and ["a", ".", "b", ".."] gives ["a"].
        if (part == "..") {
            if (kept.empty()) return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    return kept;
}

std::optional<std::string> JoinBelow(const std::string& root,
                                     const std::vector<std::string>& rest) {
    auto kept = Normalise(rest);
    if (!kept) return std::nullopt;
    std::string path = root;
    for (const auto& part : *kept) {
        // A slash is added only when needed. Root "/" with ["x", "y"] gives "/x/y", and "/srv/"
        // with ["x"] gives "/srv/x". An empty rest returns the root unchanged.
        if (path.empty() || path.back() != '/') path += '/';
        path += part;
    }
    return path;
}

std::optional<std::string> LocalPath(const UncPath& path) {
    auto root = LocalShareRoot(path.share);
    if (!root) return std::nullopt;
    return JoinBelow(*root, path.rest);
}

} // namespace wdl::unc
