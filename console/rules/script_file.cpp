/*
 * Resolves a script path typed in a dialog and then reads the file, names what a viewer should
 * open, or finds the local directory for a file dialog. All three public functions go through
 * Resolve. Resolve first makes the text one trimmed line and refuses anything that is not a
 * service path. A UNC path of this computer becomes its local path, a valid remote server becomes
 * an smb URL, and an absolute local path is kept as it is. Reading gives up once the text passes
 * kMaxScriptBytes, whether the file is local or remote.
 */
#include "console/rules/script_file.h"

#include "console/rules/setup_common.h"
#include "platform/smb_client.h"
#include "platform/unc_path.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace wdl::console {

namespace {

// Far above any monitor script; keeps a mistaken path to a huge file from
// filling the console's memory.
constexpr size_t kMaxScriptBytes = 16u << 20;

// Resolve fills exactly one member: local for a file on this computer, url for one reached over
// SMB.
struct Where {
    std::string local; // a local file
    std::string url;   // or a file on another computer
};

std::optional<Where> Resolve(const std::string& typed) {
    const std::string path = Trim(SingleLine(typed));
    if (!IsServicePath(path)) return std::nullopt;
    if (!IsUncForm(path)) return Where{path, {}};
    auto unc = unc::Parse(path);
    // A UNC path must name a share and something below it. "\\srv\share" alone resolves to
    // nothing.
    if (!unc || unc->share.empty() || unc->rest.empty()) return std::nullopt;
    if (unc::IsThisComputer(unc->server)) {
        auto local = unc::LocalPath(*unc);
        if (!local) return std::nullopt;
        return Where{*local, {}};
    }
    if (!unc::IsValidServerName(unc->server)) return std::nullopt;
    return Where{{}, smb::MakeUrl(unc->server, unc->share, unc->rest)};
}

} // namespace

bool ReadScriptFile(const std::string& path, std::string& text) {
    text.clear();
    auto where = Resolve(path);
    if (!where) return false;
    if (!where->local.empty()) {
        std::ifstream in(where->local, std::ios::binary);
        if (!in) return false;
        char buf[65536];
        // The loop also runs when the last read came up short but still delivered bytes, so the
        // file's tail is kept. A short read sets failbit, which ends the loop on the next round.
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            text.append(buf, size_t(in.gcount()));
            // The check runs after each append, so a failing call may leave up to one buffer more
            // than the limit in text.
            if (text.size() > kMaxScriptBytes) return false;
        }
        // Reaching end of file sets failbit, which is normal here. Only badbit counts as a read
        // error.
        return !in.bad();
    }
    auto session = smb::Session::Open(std::nullopt);
    if (!session) return false;
    bool tooLarge = false;
    // Returning false from the callback asks ReadFile to stop. tooLarge is checked on its own, so
    // an early stop fails even when rc is 0.
    const int rc = session->ReadFile(where->url, [&](std::string_view piece) {
        text.append(piece);
        tooLarge = text.size() > kMaxScriptBytes;
        return !tooLarge;
    });
    return rc == 0 && !tooLarge;
}

std::string ViewTarget(const std::string& path) {
    auto where = Resolve(path);
    if (!where) return Trim(SingleLine(path));
    return where->local.empty() ? where->url : where->local;
}

std::string LocalDirectoryOf(const std::string& path) {
    auto where = Resolve(path);
    if (!where || where->local.empty()) return {};
    const size_t slash = where->local.find_last_of('/');
    // "/srv/a.vbs" gives "/srv". "/a.vbs" has its slash at 0 and gives "/" rather than an empty
    // string.
    return slash == 0 ? "/" : where->local.substr(0, slash);
}

} // namespace wdl::console
