/*
 * Runs the file check. Resolve turns Param1 into a FileTarget. Find locates the file on the local
 * filesystem or through the environment's SMB session, allowing '*' and '?' only in the last
 * component. CheckFile then either reports existence or feeds the content to a PatternSearch.
 * PatternSearch lowercases pattern and content and matches within lines, so a pattern never spans
 * a line break.
 */
#include "service/checks/check_file.h"

#include "config/monitor_types.h"
#include "platform/unc_path.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace wdl {

namespace {

char Lower(char c) {
    // Lowercases ASCII letters only, so the content search folds case just for A to Z.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Where Param1 leads: a local path, or a share of another computer.
struct FileTarget {
    // With remote set, server and share address another computer; otherwise localRoot is the
    // directory the path starts from.
    bool remote = false;
    std::string server, share;
    std::vector<std::string> dir; // below the share root or "/"
    // The final component, which may hold wildcards; dir holds the normalised components before
    // it.
    std::string last;
    std::string localRoot;
};

std::optional<FileTarget> Resolve(const std::string& param) {
    FileTarget t;
    std::vector<std::string> parts;
    if (auto unc = unc::Parse(param)) {
        // A UNC path must name both a share and something below it, so "\\server\share" alone
        // resolves to nothing.
        if (unc->share.empty() || unc->rest.empty()) return std::nullopt;
        // Shares of this computer are read as local directories through the share table, so no SMB
        // session is needed.
        if (unc::IsThisComputer(unc->server)) {
            auto root = unc::LocalShareRoot(unc->share);
            if (!root) return std::nullopt;
            t.localRoot = *root;
        } else {
            if (!unc::IsValidServerName(unc->server)) return std::nullopt;
            t.remote = true;
            t.server = unc->server;
            t.share = unc->share;
        }
        parts = unc->rest;
    } else if (!param.empty() && param[0] == '/') {
        t.localRoot = "/";
        size_t i = 0;
        // Splits on '/' and drops empty pieces, so "//a///b" gives the components "a" and "b".
        while (i < param.size()) {
            size_t j = param.find('/', i);
            if (j == std::string::npos) j = param.size();
            if (j > i) parts.push_back(param.substr(i, j - i));
            i = j + 1;
        }
        // "/" alone has no component to look for.
        if (parts.empty()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    t.last = parts.back();
    parts.pop_back();
    // A ".." above the share root (or "/") finds nothing; a ".." in the
    // last place is resolved with the rest.
    if (t.last == "." || t.last == "..") {
        // The trailing "." or ".." is normalised together with the directories, and whatever is
        // left last becomes the target. An empty result leaves nothing to find.
        parts.push_back(t.last);
        auto all = unc::Normalise(parts);
        if (!all || all->empty()) return std::nullopt;
        t.last = all->back();
        all->pop_back();
        t.dir = *all;
        return t;
    }
    auto dir = unc::Normalise(parts);
    if (!dir) return std::nullopt;
    t.dir = *dir;
    return t;
}

// The first of the names in case-insensitive order (ties by bytes).
std::optional<std::string> FirstByName(std::vector<std::string> names) {
    if (names.empty()) return std::nullopt;
    // Names equal under strcasecmp, such as "A.txt" and "a.txt", are ordered by bytes, so "A.txt"
    // is chosen whatever order the listing gives.
    return *std::min_element(names.begin(), names.end(), [](const auto& a, const auto& b) {
        int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
}

// Finds the file; returns the path (local) or URL (remote) to read.
std::optional<std::string> Find(const FileTarget& t, Win32Env& env) {
    if (!t.remote) {
        std::string dir = *unc::JoinBelow(t.localRoot, t.dir);
        // Without a wildcard a stat is enough, and any stat failure counts as missing.
        if (!HasWildcard(t.last)) {
            std::string path = *unc::JoinBelow(dir, {t.last});
            struct stat st {};
            if (stat(path.c_str(), &st) != 0) return std::nullopt;
            return path;
        }
        // The closedir deleter closes the directory on every return path.
        std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
        if (!d) return std::nullopt;
        std::vector<std::string> names;
        while (dirent* e = readdir(d.get())) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // Local matching is case-sensitive, while the remote match below folds case.
            if (WildcardMatch(t.last, name, false)) names.push_back(std::move(name));
        }
        auto first = FirstByName(std::move(names));
        if (!first) return std::nullopt;
        return *unc::JoinBelow(dir, {*first});
    }
    smb::Session* session = env.Smb();
    if (!session) return std::nullopt;
    if (!HasWildcard(t.last)) {
        auto rest = t.dir;
        rest.push_back(t.last);
        std::string url = smb::MakeUrl(t.server, t.share, rest);
        // Any nonzero answer from Exists counts as not found.
        if (session->Exists(url) != 0) return std::nullopt;
        return url;
    }
    std::vector<std::string> listed;
    if (session->ListDirectory(smb::MakeUrl(t.server, t.share, t.dir), listed) != 0)
        return std::nullopt;
    std::vector<std::string> names;
    for (auto& name : listed)
        if (WildcardMatch(t.last, name, true)) names.push_back(std::move(name));
    auto first = FirstByName(std::move(names));
    if (!first) return std::nullopt;
    auto rest = t.dir;
    rest.push_back(*first);
    return smb::MakeUrl(t.server, t.share, rest);
}

bool SearchLocal(const std::string& path, PatternSearch& search) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "r"), std::fclose);
    if (!f) return false;
    char buffer[16384];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        if (search.Feed(std::string_view(buffer, n))) return true;
    return search.Finish();
}

} // namespace

PatternSearch::PatternSearch(const std::string& pattern) {
    // The pattern is cut to kFilePatternMax before the NUL cut and lowercasing.
    pattern_ = pattern.substr(0, kFilePatternMax);
    // A NUL ends the configured text as it would end a C string.
    pattern_ = pattern_.substr(0, pattern_.find('\0'));
    std::transform(pattern_.begin(), pattern_.end(), pattern_.begin(), Lower);
}

void PatternSearch::EndLine() {
    // Once found_ is set, later lines are no longer searched.
    if (!found_ && !pattern_.empty() && line_.find(pattern_) != std::string::npos) found_ = true;
    line_.clear();
}

bool PatternSearch::Feed(std::string_view text) {
    // An empty pattern never matches, so an item without pattern text always fails the content
    // search.
    if (pattern_.empty()) return false;
    for (char c : text) {
        // Checked before each character, so the rest of the input is skipped once a line has
        // matched.
        if (found_) return true;
        line_.push_back(Lower(c));
        // A line also ends after kFileLineChunk characters, which bounds line_. An occurrence
        // crossing that cut, like one crossing a newline, is not matched.
        if (c == '\n' || line_.size() >= kFileLineChunk) EndLine();
    }
    return found_;
}

bool PatternSearch::Finish() {
    if (!line_.empty()) EndLine();
    return found_;
}

bool HasWildcard(const std::string& component) {
    return component.find_first_of("*?") != std::string::npos;
}

bool WildcardMatch(const std::string& pattern, const std::string& name, bool caseFold) {
    // fnmatch with every character but '*' and '?' escaped: "[1]" is a name.
    std::string escaped;
    for (char c : pattern) {
        // For example, "[1]*" becomes "\[\1\]*", so the brackets match literally.
        if (c != '*' && c != '?') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return fnmatch(escaped.c_str(), name.c_str(), caseFold ? FNM_CASEFOLD : 0) == 0;
}

void CheckFile(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome) {
    auto target = Resolve(record.Param[0]);
    std::optional<std::string> found = target ? Find(*target, env) : std::nullopt;
    if (!found) {
        outcome.code = StatusError;
        outcome.text = kFileMissingText;
        return;
    }
    // '0' in position 1 means existence alone decides; any other value goes on to search the
    // content.
    if (ByteCode(record.ParamByteCodes, 1) == '0') {
        outcome.code = StatusSuccess;
        outcome.text = kFileExistsText;
        return;
    }
    PatternSearch search(record.Param[1]);
    bool matched = false;
    // For a remote file with no SMB session, matched stays false and the check ends as an error.
    if (!target->remote) {
        matched = SearchLocal(*found, search);
    } else if (smb::Session* session = env.Smb()) {
        // The callback passes the negation of Feed, which is false once the pattern is found.
        // Finish afterwards searches a final line left without a newline.
        session->ReadFile(*found, [&](std::string_view piece) { return !search.Feed(piece); });
        matched = search.Finish();
    }
    outcome.code = matched ? StatusSuccess : StatusError;
    outcome.text = matched ? kFilePatternMatchedText : kFilePatternNotMatchedText;
}

} // namespace wdl
