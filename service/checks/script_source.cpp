#include "service/checks/script_source.h"

#include "platform/smb_client.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace wdl {

namespace {

// A script larger than this is no monitoring function; the copy stops there
// rather than fill the temporary directory.
constexpr size_t kMaxScriptBytes = size_t(16) << 20;

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

ScriptSource::~ScriptSource() {
    if (!fetched_.empty()) ::unlink(fetched_.c_str());
}

bool ScriptSource::Resolve(const std::string& param1, std::string& path) {
    auto unc = unc::Parse(param1);
    if (!unc) {
        path = param1;
        return true;
    }
    if (unc->share.empty() || unc->rest.empty()) return false;
    if (unc::IsThisComputer(unc->server)) {
        auto local = unc::LocalPath(*unc);
        if (!local) return false;
        path = *local;
        return true;
    }
    return Fetch(*unc, path);
}

bool ScriptSource::Fetch(const unc::UncPath& unc, std::string& path) {
    if (!unc::IsValidServerName(unc.server) || tempDir_.empty()) return false;
    auto rest = unc::Normalise(unc.rest);
    if (!rest || rest->empty()) return false;
    auto session = smb::Session::Open(std::nullopt);
    if (!session) return false;

    // The copy keeps the script's own file name at the end (the host names
    // its copy after it) behind a prefix no other thread uses.
    const std::string target = tempDir_ + "/" + tag_ + "-" + rest->back();
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) return false;
    fetched_ = target;
    size_t total = 0;
    bool written = true;
    int err =
        session->ReadFile(smb::MakeUrl(unc.server, unc.share, *rest), [&](std::string_view piece) {
            total += piece.size();
            if (total > kMaxScriptBytes) {
                written = false;
                return false;
            }
            written = WriteAll(fd, piece);
            return written;
        });
    if (::close(fd) != 0) written = false;
    if (err != 0 || !written) return false;
    path = target;
    return true;
}

} // namespace wdl
