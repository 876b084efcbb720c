/*
 * Runs the disk space check. CheckDisk takes the drive letter and mode from ParamByteCodes and the
 * limit from Param1. QueryDiskSpace measures the share, with statvfs on its local directory or
 * through the environment's SMB session. DecideDisk then compares in whole megabytes and writes
 * the code and text. A failed query or a zero limit ends as Unknown before any comparison.
 */
#include "service/checks/check_disk.h"

#include "config/monitor_types.h"
#include "platform/unc_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sys/statvfs.h>

namespace wdl {

namespace {

constexpr uint64_t kMegabyte = 1048576;

std::string DriveText(char drive) {
    // A NUL drive gives empty text rather than a string holding a NUL.
    return drive ? std::string(1, drive) : std::string();
}

} // namespace

uint64_t ParseDiskLimit(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // Only a leading plus is skipped. After a minus no digits are read, so a negative number
    // yields 0.
    if (i < text.size() && text[i] == '+') ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        uint64_t digit = uint64_t(text[i] - '0');
        // Checked before multiplying, so a number too large for 64 bits gives UINT64_MAX rather
        // than wrapping.
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

void DecideDisk(char drive, char mode, const DiskSpace& space, uint64_t limitMb,
                CheckOutcome& outcome) {
    const std::string d = DriveText(drive);
    using ull = unsigned long long;
    if (mode == 'U') {
        // Clamped so a free figure above the total cannot wrap. Example: total 500 and free 120
        // give used 380, which is not exceeded with limit 380 but is with limit 379.
        uint64_t used = space.totalMb >= space.freeMb ? space.totalMb - space.freeMb : 0;
        bool exceeded = limitMb < used;
        outcome.code = exceeded ? StatusError : StatusSuccess;
        outcome.text = FormatText(exceeded ? kDiskUsedExceededText : kDiskUsedOkText, d.c_str(),
                                  ull(used), ull(limitMb));
        return;
    }
    // Example: free 99 against limit 100 is low, while free 100 passes.
    bool low = space.freeMb < limitMb;
    outcome.code = low ? StatusError : StatusSuccess;
    outcome.text = FormatText(low ? kDiskFreeLowText : kDiskFreeOkText, d.c_str(),
                              ull(space.freeMb), ull(limitMb));
}

std::optional<DiskSpace> QueryDiskSpace(const std::string& server, char drive, Win32Env& env) {
    if (!drive) return std::nullopt;
    const std::string share = std::string(1, drive) + "$";
    if (IsLocalServer(server)) {
        auto root = unc::LocalShareRoot(share);
        struct statvfs st {};
        if (!root || statvfs(root->c_str(), &st) != 0) return std::nullopt;
        // Block counts are multiplied by the fragment size before dividing, so each figure is
        // rounded down to megabytes once. f_bavail is the space available to unprivileged users.
        return DiskSpace{uint64_t(st.f_blocks) * st.f_frsize / kMegabyte,
                         uint64_t(st.f_bavail) * st.f_frsize / kMegabyte};
    }
    // A remote name is validated before it is put into an SMB URL.
    if (!unc::IsValidServerName(server)) return std::nullopt;
    smb::Session* session = env.Smb();
    uint64_t total = 0, available = 0;
    if (!session || session->StatVfs(smb::MakeUrl(server, share), total, available) != 0)
        return std::nullopt;
    return DiskSpace{total / kMegabyte, available / kMegabyte};
}

void CheckDisk(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome) {
    const char drive = ByteCode(record.ParamByteCodes, 0);
    auto space = QueryDiskSpace(StripBackslashes(record.ParamServer), drive, env);
    if (!space) {
        outcome.code = StatusUnknown;
        outcome.text = FormatText(kDiskRetrieveFailedText, record.ParamServer.c_str(),
                                  DriveText(drive).c_str());
        return;
    }
    const uint64_t limit = ParseDiskLimit(record.Param[0]);
    if (limit == 0) {
        outcome.code = StatusUnknown;
        outcome.text = FormatText(kDiskLimitText, record.Param[0].c_str());
        return;
    }
    DecideDisk(drive, ByteCode(record.ParamByteCodes, 1), *space, limit, outcome);
}

} // namespace wdl
