/*
 * Rules for the Options, Notification Setup and message format pages, kept apart from the widgets.
 * They convert between the stored and shown forms of recipient lists, template line breaks, pager
 * ports and browse paths, and they check values before a page is left. Only SerialPortMapping
 * reads outside data, from the registry. The down-time helpers split a moment with LocalPartsOf
 * and rebuild it through mktime, so the date and the time of day can each change on its own.
 */
#include "console/rules/options_rules.h"

#include "platform/registry.h"

#include <cctype>
#include <ctime>

namespace wdl::console {

std::vector<std::string> SplitRecipients(const std::string& text) {
    std::vector<std::string> out;
    // Only the first kRecipientsWidth bytes count, so a name cut at that limit stays as a
    // shortened last entry.
    const std::string considered = text.substr(0, kRecipientsWidth);
    size_t from = 0;
    // The <= lets the text after the last ";" be taken; after that, from steps past the end and
    // the loop stops. For example, "a;;b;" gives "a" and "b".
    while (from <= considered.size()) {
        size_t to = considered.find(';', from);
        if (to == std::string::npos) to = considered.size();
        if (to > from) out.push_back(considered.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

std::string JoinRecipients(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) {
        const size_t grown = text.size() + (text.empty() ? 0 : 1) + e.size();
        // The size counts the ";" that joining would add. A skipped entry does not end the join,
        // so a later, shorter entry may still fit.
        if (grown >= kRecipientsWidth) continue;
        if (!text.empty()) text += ';';
        text += e;
    }
    return text;
}

AddCheck CheckMailRecipient(const std::string& text) {
    if (text.empty()) return AddCheck::Nothing;
    return text.find('@') == std::string::npos ? AddCheck::Invalid : AddCheck::Add;
}

std::string CheckSender(const std::string& sender, SenderKind kind) {
    if (sender.empty()) return "E-mail address of sender is required";
    if (sender.find('@') != std::string::npos) return {};
    return kind == SenderKind::Email ? "Sender has an invalid e-mail address"
                                     : "Sender has an invalid email address";
}

std::string BarsToBreaks(const std::string& stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        // Only a pair makes a break: a lone "|" is kept, and "|||" gives a break followed by "|".
        if (stored[i] == '|' && i + 1 < stored.size() && stored[i + 1] == '|') {
            out += '\n';
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

std::string BreaksToBars(const std::string& shown) {
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r') {
            // CR LF counts as one break, not two: "a\r\nb" gives "a||b".
            if (i + 1 < shown.size() && shown[i + 1] == '\n') ++i;
            out += "||";
        } else if (shown[i] == '\n') {
            out += "||";
        } else {
            out += shown[i];
        }
    }
    return out;
}

std::string PortText(int32_t port) {
    return "COM" + std::to_string(port);
}

int32_t PortNumber(const std::string& text) {
    size_t at = 0;
    if (text.size() >= 3 && std::toupper((unsigned char)text[0]) == 'C' &&
        std::toupper((unsigned char)text[1]) == 'O' && std::toupper((unsigned char)text[2]) == 'M')
        at = 3;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t n = 0;
    // Digits stop being read once the value reaches 1000000000, which keeps the result inside
    // int32_t: "COM 12345678901" gives 1234567890.
    while (at < text.size() && std::isdigit((unsigned char)text[at]) && n < 1000000000)
        n = n * 10 + (text[at++] - '0');
    return int32_t(negative ? -n : n);
}

std::string SerialDevice(int32_t port, const std::string& mapped) {
    if (!mapped.empty()) return mapped;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::string SerialPortMapping(int32_t port) {
    std::string value;
    auto key = reg::RegKey::Open(reg::kLocalMachine,
                                 std::string(reg::kServiceKey) + "\\SerialPorts", false);
    if (key) key->GetString(PortText(port), value);
    return value;
}

std::string CheckLogPath(bool enabled, const std::string& path) {
    return enabled && !IsServicePath(path) ? kLogPathNotUnc : std::string();
}

std::string BrowseStart(const std::string& path) {
    const bool drive = path.size() >= 2 && path.compare(path.size() - 2, 2, ":\\") == 0;
    // A trailing backslash is dropped except after a drive's colon, so "\\srv\logs\" starts at
    // "\\srv\logs" while "C:\" stays whole.
    if (!path.empty() && path.back() == '\\' && !drive) return path.substr(0, path.size() - 1);
    return path;
}

std::string BrowseResult(const std::string& chosen) {
    // An empty or already terminated path comes back as it is. Otherwise "/var/log" gives
    // "/var/log/", while "//srv/x" and "\\srv\x" each get a backslash.
    if (chosen.empty() || chosen.back() == '\\' || chosen.back() == '/') return chosen;
    // A local directory ends with "/", a UNC one with "\".
    return chosen + (chosen[0] == '/' && (chosen.size() < 2 || chosen[1] != '/') ? "/" : "\\");
}

int32_t ShownLogSize(int32_t stored) {
    return stored < kLogSizeMin ? int32_t(kLogSizeMin) : stored;
}

LocalParts LocalPartsOf(int64_t t) {
    const time_t tt = time_t(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {

int64_t Make(const LocalParts& p) {
    struct tm tm {};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    // Setting tm_isdst to -1 lets mktime decide daylight saving for the new moment instead of
    // keeping the old moment's offset.
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

} // namespace

int64_t WithTimeOfDay(int64_t given, int hour, int minute, int second) {
    LocalParts p = LocalPartsOf(given);
    // Handing back `given` skips the round trip through mktime, so a moment in an hour that occurs
    // twice at a daylight-saving change is not moved to its other occurrence.
    if (p.hour == hour && p.minute == minute && p.second == second) return given;
    p.hour = hour;
    p.minute = minute;
    p.second = second;
    return Make(p);
}

int64_t WithDate(int64_t given, int year, int month, int day) {
    LocalParts p = LocalPartsOf(given);
    if (p.year == year && p.month == month && p.day == day) return given;
    p.year = year;
    p.month = month;
    p.day = day;
    return Make(p);
}

} // namespace wdl::console
