// Disk Space (type 20): free or used space of drive share "\\server\X$"
// against a limit in whole megabytes. This computer's shares are local
// directories (statvfs); other computers' shares are asked over SMB.
#pragma once

#include "config/config_node.h"
#include "service/checks/win32_env.h"

#include <cstdint>
#include <optional>
#include <string>

namespace wdl {

inline constexpr const char* kDiskRetrieveFailedText =
    "Unable to retrieve space for disk \\\\%s\\%s$";
inline constexpr const char* kDiskLimitText = "Disk limit not defined properly: %s";
inline constexpr const char* kDiskUsedExceededText =
    "Used space exceeded on drive '%s' (current space: %llu MB, limit: %llu MB)";
inline constexpr const char* kDiskUsedOkText =
    "Used space is OK on drive '%s' (current space: %llu MB, limit: %llu MB)";
inline constexpr const char* kDiskFreeLowText =
    "Not enough free space on drive '%s' (current space: %llu MB, minimum: %llu MB)";
inline constexpr const char* kDiskFreeOkText =
    "Enough free space on drive '%s' (current space: %llu MB, minimum: %llu MB)";

struct DiskSpace {
    uint64_t totalMb = 0;
    uint64_t freeMb = 0;
};

// Param1 as a limit: an unsigned decimal number of megabytes. 0 (not
// defined) for empty text, no digits, or a negative number (which would
// otherwise wrap round to a huge limit).
uint64_t ParseDiskLimit(const std::string& text);

// The decision once the space is known: used mode when `mode` is 'U', else
// free mode. Equality passes in both modes.
void DecideDisk(char drive, char mode, const DiskSpace& space, uint64_t limitMb,
                CheckOutcome& outcome);

// Space of drive `drive` of `server` ("" or this computer: the share table).
std::optional<DiskSpace> QueryDiskSpace(const std::string& server, char drive, Win32Env& env);

void CheckDisk(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome);

} // namespace wdl
