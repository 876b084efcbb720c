// The rules a value meets before wdlctl writes it into an item: the ranges
// and messages of the console's pages, one line per value, and text cut at
// its key's width (384 characters, recipient lists 1023), exactly as the
// console stores what it is given.
#include "tools/wdlctl/ctl.h"

#include "config/monitor_types.h"
#include "config/tree_file.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace wdl::ctl {

namespace {

const std::vector<TypeName> kTypeNames = {
    {"ping", MonitorIcmpPing},     {"disk", MonitorDiskSpace},
    {"tcp", MonitorTcpIp},         {"pop3", MonitorPop3},
    {"smtp", MonitorSmtp},         {"http", MonitorHttp},
    {"ftp", MonitorFtp},           {"rsh", MonitorRsh},
    {"service", MonitorService},   {"file", MonitorFileExistence},
    {"eventlog", MonitorEventLog}, {"vbscript", MonitorVbScript},
    {"odbc", MonitorOdbc},         {"mssql", MonitorMsSql},
    {"oracle", MonitorOracle},
};

struct Range {
    long lo, hi;
};

// The bounds of a number key; the switches of the notification groups and
// the item's flags are 0 or 1.
Range RangeOf(std::string_view key) {
    // Interval is bounded 5 to 9999, so a value of 3 fails with "Please enter an integer between 5
    // and 9999."
    if (key == "Interval") return {5, 9999};
    if (key == "Errors2Failure") return {1, 9999};
    // Every number key other than Interval and Errors2Failure is treated as a switch and must be 0
    // or 1.
    return {0, 1};
}

// Parses base 10, and the whole text must be used: "12x" fails because end stops at 'x', and a
// value outside long sets ERANGE. errno is cleared first so an earlier error is not read as this
// one's. Leading blanks are skipped by strtol, but trailing ones are not.
bool ParseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

std::string BoundsMessage(Range r) {
    return "Please enter an integer between " + std::to_string(r.lo) + " and " +
           std::to_string(r.hi) + ".";
}

// A value that does not parse and a value outside the range both give the same bounds message.
void CheckBounds(const std::string& key, const std::string& text, Range r) {
    long v = 0;
    if (!ParseInteger(text, v) || v < r.lo || v > r.hi) Fail("key " + key, BoundsMessage(r));
}

} // namespace

const std::vector<TypeName>& TypeNames() {
    return kTypeNames;
}

// Returns 0 for a name not in the table; SetItemKey treats 0 as no type.
int32_t TypeByName(const std::string& name) {
    for (const TypeName& t : kTypeNames)
        if (name == t.name) return t.type;
    return 0;
}

// Scans the same table the other way; the folder code is not in it, and any other code falls to
// MonitorTypeName, whose "Unknown" answer SetItemKey uses to reject a numeric type.
std::string ShortTypeName(int32_t type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return type == MonitorFolder ? "folder" : MonitorTypeName(type);
}

// Every refusal comes before SetNodeKey, so a rejected value leaves the node unchanged. Passwords
// are refused here because they are read from standard input instead.
void SetItemKey(ConfigNode& node, const std::string& key, const std::string& value) {
    if (!IsNodeKey(key)) Fail("key '" + key + "'", "unknown key");
    if (key == "CfgTime") Fail("key CfgTime", "set by wdlctl itself");
    if (key == "ParamPassword")
        Fail("key ParamPassword", "give the password on standard input with --password-stdin");
    if (IsNodeSecret(node, key))
        Fail("key " + key, "a password is not taken from the command line");
    if (value.find_first_of("\r\n") != std::string::npos)
        Fail("key " + key, "the value must be one line");
    // A type is given either by its short name or by its numeric code. A code is taken only if
    // ShortTypeName knows it and it is not the folder code. The stored value is the decimal code.
    if (key == "Type") {
        long code = 0;
        int32_t type = TypeByName(value);
        if (type == 0 && ParseInteger(value, code) && ShortTypeName(int32_t(code)) != "Unknown" &&
            code != MonitorFolder)
            type = int32_t(code);
        if (type == 0) Fail("type '" + value + "'", "unknown type");
        SetNodeKey(node, key, std::to_string(type));
        return;
    }
    // A width of 0 marks a number key, which is bounds-checked; text keys are passed on unchecked
    // here.
    if (NodeKeyWidth(key) == 0) CheckBounds(key, value, RangeOf(key));
    SetNodeKey(node, key, value);
}

// A name made only of blanks and tabs counts as empty. A ping item's Param1 must be 1 to 10000 and
// Param2 1 to 8, checked on the stored text.
void CheckItem(const ConfigNode& node) {
    if (node.DisplayName.find_first_not_of(" \t") == std::string::npos)
        Fail("key DisplayName", "DisplayName field is required");
    if (node.Type == MonitorIcmpPing) {
        CheckBounds("Param1", node.Param[0], {1, 10000});
        CheckBounds("Param2", node.Param[1], {1, 8});
        if (node.ParamServer.find_first_not_of(" \t") == std::string::npos)
            Fail("key ParamServer", "Hostname/IPaddress is empty");
    }
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", and "k=" gives an empty
// value. A word with no '=' or one that starts with '=' is bad usage.
std::pair<std::string, std::string> SplitAssignment(const std::string& word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) BadUsage("expected KEY=VALUE, got '" + word + "'");
    return {word.substr(0, eq), word.substr(eq + 1)};
}

std::string ReadPasswordLine() {
    std::string line;
    // At end of input with no text, this fails. A last line without a newline is still taken,
    // because getline fails but leaves the text.
    if (!std::getline(std::cin, line) && line.empty())
        Fail("password", "nothing on standard input");
    // A trailing CR from a CRLF line is dropped so that it does not become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace wdl::ctl
