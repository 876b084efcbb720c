// The rules of the Options and Notification Setup pages and of the message
// format dialog, without widgets: recipient lists, address checks, the
// template line breaks, the pager port, the log path and the down-time
// moments.
#pragma once

#include "console/rules/setup_common.h" // IsServicePath

#include <cstdint>
#include <string>
#include <vector>

namespace wdl::console {

inline constexpr size_t kRecipientsWidth = 1023;
inline constexpr size_t kSubjectWidth = 384;
inline constexpr size_t kMessageWidth = 2048;

// Ranges of the pages (wider than an item's General page).
inline constexpr long kGlobalIntervalMin = 5, kGlobalIntervalMax = 999999;
inline constexpr long kGlobalErrorsMin = 1, kGlobalErrorsMax = 999999;
inline constexpr long kDownHoursMin = 1, kDownHoursMax = 9999;
inline constexpr long kLogSizeMin = 64, kLogSizeMax = 999999;

// The list text split at ";" (at most kRecipientsWidth bytes considered,
// empty entries skipped).
std::vector<std::string> SplitRecipients(const std::string& text);
// The entries joined with ";", leaving out each entry that would make the
// text reach kRecipientsWidth bytes.
std::string JoinRecipients(const std::vector<std::string>& entries);

enum class AddCheck { Nothing, Invalid, Add };
// "&Add" of the global e-mail list: empty does nothing, no "@" is refused.
AddCheck CheckMailRecipient(const std::string& text);
inline constexpr const char* kInvalidEmailPage = "Invalid email address";

enum class SenderKind { Email, Sms };
// Leaving the E-mail or Sms page: empty when it may be left, else the text.
std::string CheckSender(const std::string& sender, SenderKind kind);

// The stored message: "||" stands for a line break. The dialog shows "\n"
// (what Qt gives back); OK turns CR LF, a lone CR or a lone LF into "||".
std::string BarsToBreaks(const std::string& stored);
std::string BreaksToBars(const std::string& shown);

// Pager port: "COM" + n shown; OK keeps the number after "COM" (a typed
// text without the prefix is read as a number as it stands).
std::string PortText(int32_t port);
int32_t PortNumber(const std::string& text);
// The device the pager action opens for port n: `mapped` (the SerialPorts
// entry of the registry file) when set, else /dev/ttyS(n-1).
std::string SerialDevice(int32_t port, const std::string& mapped);
// The registry file's mapping for "COM"n, empty when there is none.
std::string SerialPortMapping(int32_t port);

inline constexpr const char* kLogPathNotUnc =
    "Log directory must be in UNC format (i.e. \\\\server\\path\\...), not as a local path. "
    "You must change this before you can continue";
// Leaving the Logging page: empty when it may be left.
std::string CheckLogPath(bool enabled, const std::string& path);
// "...": where the folder browser starts, and the path it gives back.
std::string BrowseStart(const std::string& path);
std::string BrowseResult(const std::string& chosen);
// A stored size below the minimum shows the minimum.
int32_t ShownLogSize(int32_t stored);

// The down-time pickers exchange whole moments: a new local time of day on
// the date part of `given`, a new local date keeping `given`'s time of day.
// Unchanged fields give back `given` itself, to the second.
int64_t WithTimeOfDay(int64_t given, int hour, int minute, int second);
int64_t WithDate(int64_t given, int year, int month, int day);
struct LocalParts {
    int year, month, day, hour, minute, second;
};
LocalParts LocalPartsOf(int64_t t);

} // namespace wdl::console
