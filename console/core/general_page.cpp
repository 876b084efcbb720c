/*
 * Keeps the monitor combo's table and the widget-free rules of an item's General page and of the
 * Icmp Ping dialog. The table feeds both combo lookups and names each notice's text kind and
 * preference key, which NoticeSuppressed reads and WriteNoticeChoice writes. The page's integer
 * checks and the dialog's go through ParseBoundedInt. The dialog starts from PingInitial, is
 * checked by CheckPing and written by ApplyPing, which expects CheckPing to have accepted the same
 * fields.
 */
#include "console/core/general_page.h"

#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"
#include "console/rules/setup_common.h"
#include "ini/profile.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace wdl::console {

namespace {

// The five VBScript presets run the monitor scripts shipped for Linux, which
// read files and standard programs instead of remote management services:
// their notices say so.
const std::vector<MonitorEntry> kEntries = {
    {kSelectEntry, 0, nullptr, NoticeKind::None, nullptr},
    {"Database - ODBC", 110, nullptr, NoticeKind::None, nullptr},
    {"Database - Oracle", 112, nullptr, NoticeKind::None, nullptr},
    {"Database - MS SQL", 111, nullptr, NoticeKind::None, nullptr},
    {"Disk Drives", 100, "disks", NoticeKind::Scripts, "MsgWmiDisks"},
    {"Disk Space", 20, nullptr, NoticeKind::None, nullptr},
    {"Event Log", 90, nullptr, NoticeKind::EventLog, "MsgEventLog"},
    {"File Existence", 60, nullptr, NoticeKind::None, nullptr},
    {"Ftp", 34, nullptr, NoticeKind::None, nullptr},
    {"Http/Https", 33, nullptr, NoticeKind::None, nullptr},
    {"MS Exchange", 100, "exchange", NoticeKind::Scripts, "MsgWmiExchange"},
    {"Icmp Ping", 10, nullptr, NoticeKind::None, nullptr},
    {"Pop3 Mailserver", 31, nullptr, NoticeKind::None, nullptr},
    {"Printer availability", 100, "printer", NoticeKind::Scripts, "MsgWmiPrinters"},
    {"Process running", 100, "process", NoticeKind::Scripts, "MsgWmiProcesses"},
    {"Service", 50, nullptr, NoticeKind::None, nullptr},
    {"Smtp Mailserver", 32, nullptr, NoticeKind::None, nullptr},
    {"Tcp/Ip", 30, nullptr, NoticeKind::None, nullptr},
    {"UNIX Shell Script (RSH)", 35, nullptr, NoticeKind::None, nullptr},
    {"User/group membership", 100, "groups", NoticeKind::Accounts, "MsgUseAdsiUsersGroups"},
    {"VBScript", 100, nullptr, NoticeKind::None, nullptr},
};

// Only spaces and tabs are stripped; a field made of nothing but them comes back empty and counts
// as blank.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string TypeName(const NodeConfig& n) {
    return MonitorTypeName(n.Type);
}

// With no `c` in the string the whole string is returned; "C:\logs\a.txt" with a backslash gives
// "a.txt".
std::string AfterLast(const std::string& s, char c) {
    size_t at = s.find_last_of(c);
    return at == std::string::npos ? s : s.substr(at + 1);
}

} // namespace

const std::vector<MonitorEntry>& MonitorEntries() {
    return kEntries;
}

// The type test keeps "<select>" (type 0) from being found, and the first entry with the exact
// name wins.
const MonitorEntry* FindMonitorEntry(const std::string& text) {
    for (const MonitorEntry& e : kEntries)
        if (text == e.name && e.type != 0) return &e;
    return nullptr;
}

// Several presets share type 100; skipping entries with a preset makes type 100 match the plain
// VBScript entry, and any type absent from the table, or 0, falls back to "<select>".
std::string ComboTextFor(int32_t type) {
    for (const MonitorEntry& e : kEntries)
        if (e.type == type && type != 0 && !e.preset) return MonitorTypeName(type);
    return kSelectEntry;
}

const char* NoticeText(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Scripts:
        return "This check runs a monitor script that reads system information (files below "
               "/proc and /sys, and standard programs) on the server that is running the "
               "Orvanta Wardline service.";
    case NoticeKind::Accounts:
        return "This check runs a monitor script that reads the user and group database (as "
               "getent shows it) on the server that is running the Orvanta Wardline service.";
    case NoticeKind::EventLog:
        return "WARNING: It can take long to query a large Event Log over the network. Choose a "
               "large interval for scanning such an Event Log (for instance: monitor every 900 "
               "seconds, or even more).";
    default:
        return "";
    }
}

// A missing key reads as "0", so the notice keeps showing until a nonzero value is stored.
bool NoticeSuppressed(const std::string& prefsFile, const char* key) {
    if (!key) return false;
    const std::string v = ini::ReadString(prefsFile, kPreferencesSection, key, "0");
    return ParseNumber(v.c_str()) != 0;
}

bool WriteNoticeChoice(const std::string& prefsFile, const char* key, bool dontShow) {
    if (!key) return false;
    const std::filesystem::path dir = std::filesystem::path(prefsFile).parent_path();
    std::error_code ec;
    // Only a directory that does not exist yet is created and set to 0700; an existing one keeps
    // its mode, and creation errors stay in `ec`, leaving the result to PutString returning
    // exactly 1.
    if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    return PutString(kPreferencesSection, key, dontShow ? "1" : "0", prefsFile) == 1;
}

std::string ProposedName(const NodeConfig& c) {
    const std::string type = TypeName(c);
    switch (c.Type) {
    // The first byte of ParamByteCodes is the drive letter, 'C' when empty: server "srv" with "D"
    // gives "srv - <type name> D: drive".
    case 20: {
        const char drive = c.ParamByteCodes.empty() ? 'C' : c.ParamByteCodes[0];
        return c.ParamServer + " - " + type + " " + drive + ": drive";
    }
    case 30:
        return c.ParamServer + " - " + type + " port " + c.Param[0];
    case 33:
        return "http://" + c.ParamServer + c.Param[1];
    case 34:
        return "ftp://" + c.ParamServer + c.Param[0];
    case 50:
        return c.ParamServer + " - " + c.Param[0] + " " + type;
    case 60:
        return c.ParamServer + " - " + type + " " + AfterLast(c.Param[0], '\\');
    // Param[1] is the call name and Param[2] to Param[4] its arguments, empty ones after the first
    // skipped: "Check", "a", "", "c" gives "Check(a,c) - <type name>"; an empty Param[2] gives
    // "Check()" without the type.
    case 100: {
        if (c.Param[2].empty()) return c.Param[1] + "()";
        std::string args = c.Param[2];
        for (int k = 3; k <= 4; ++k)
            if (!c.Param[k].empty()) args += "," + c.Param[k];
        return c.Param[1] + "(" + args + ")" + " - " + type;
    }
    default:
        return c.ParamServer + " - " + type;
    }
}

// On success only `value` changes, on failure only `message`, so callers can reuse one pair for
// several fields.
bool ParseBoundedInt(const std::string& text, long lo, long hi, long& value, std::string& message) {
    const std::string t = Trimmed(text);
    char* end = nullptr;
    // errno is cleared so an out-of-range number, reported as ERANGE, fails; the `*end` test
    // rejects trailing text such as "12a" or "1 2".
    errno = 0;
    long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    if (t.empty() || errno != 0 || *end != '\0' || v < lo || v > hi) {
        message = "Please enter an integer between " + std::to_string(lo) + " and " +
                  std::to_string(hi) + ".";
        return false;
    }
    value = v;
    return true;
}

// Only the first failure is returned, in this order: an interval of "3" gives the 5 to 9999
// message even when the display name is empty too.
std::string CheckGeneralPage(const std::string& displayName, const std::string& interval,
                             const std::string& errors, const std::string& comboText) {
    std::string message;
    long v = 0;
    if (!ParseBoundedInt(interval, 5, 9999, v, message)) return message;
    if (!ParseBoundedInt(errors, 1, 9999, v, message)) return message;
    if (Trimmed(displayName).empty()) return "DisplayName field is required";
    if (comboText == kSelectEntry) return "Monitor field is required";
    return {};
}

void ApplyGeneralPage(ConfigNode& node, const NodeConfig& copy, const GeneralFields& f) {
    if (f.comboText == kSelectEntry) return;
    node.DisplayName = OneLine(f.displayName, kTextWidth);
    node.Interval = ClampInt32(f.interval);
    node.Errors2Failure = ClampInt32(f.errors2Failure);
    node.Type = copy.Type;
    // A leading pair of backslashes is dropped, so "\\srv" is stored as "srv"; rfind at position 0
    // is a prefix test.
    node.ParamServer =
        copy.ParamServer.rfind("\\\\", 0) == 0 ? copy.ParamServer.substr(2) : copy.ParamServer;
    node.ParamIsLogin = copy.ParamIsLogin;
    node.ParamByteCodes = copy.ParamByteCodes;
    node.ParamLogin = copy.ParamLogin;
    node.ParamPassword = copy.ParamPassword;
    node.Param = copy.Param;
}

// Non-ping copies start from the ping defaults, with "1000" and "4" where a default is empty.
PingFields PingInitial(const NodeConfig& copy) {
    if (copy.Type == MonitorIcmpPing) return {copy.ParamServer, copy.Param[0], copy.Param[1]};
    NodeConfig blank;
    ApplyTypeDefaults(blank, MonitorIcmpPing, "");
    return {blank.ParamServer, blank.Param[0].empty() ? "1000" : blank.Param[0],
            blank.Param[1].empty() ? "4" : blank.Param[1]};
}

std::string CheckPing(const PingFields& f) {
    std::string message;
    long v = 0;
    if (!ParseBoundedInt(f.timeout, 1, 10000, v, message)) return message;
    if (!ParseBoundedInt(f.count, 1, 8, v, message)) return message;
    if (Trimmed(f.server).empty()) return "Hostname/IPaddress is empty";
    return {};
}

// The parse messages are ignored: a field CheckPing would refuse leaves its value at 0 and is
// written as "0".
void ApplyPing(NodeConfig& copy, const PingFields& f) {
    long timeout = 0, count = 0;
    std::string ignored;
    ParseBoundedInt(f.timeout, 1, 10000, timeout, ignored);
    ParseBoundedInt(f.count, 1, 8, count, ignored);
    SetType(copy, MonitorIcmpPing);
    copy.ParamServer = OneLine(Trimmed(f.server), kTextWidth);
    copy.Param[0] = std::to_string(timeout);
    copy.Param[1] = std::to_string(count);
}

} // namespace wdl::console
