/*
 * Expands "<%name%>" tags into values from a ConfigNode and turns "||" into CR LF. ExpandTemplate
 * scans left to right and trims each tag name. TagValue caps the length of each value and
 * optionally quotes it, and RawValue picks the field. Text is appended only while the result stays
 * below the capacity.
 */
#include "service/actions/message_template.h"

#include "config/monitor_types.h"
#include "platform/clock.h"
#include "platform/process.h"

#include <strings.h>

#include <cstdio>
#include <ctime>

namespace wdl {

namespace {

constexpr const char* kOpen = "<%";
constexpr const char* kClose = "%>";
constexpr const char* kBlanks = " \t\r\n";

std::string Trimmed(std::string name) {
    const size_t first = name.find_first_not_of(kBlanks);
    // A name made only of blanks becomes empty, matches no tag and yields kNoValue.
    if (first == std::string::npos) return "";
    const size_t last = name.find_last_not_of(kBlanks);
    return name.substr(first, last - first + 1);
}

// Local date or time of the clock in force, read anew for every tag.
std::string LocalNow(bool date) {
    const time_t t = time_t(Clock::get().now());
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    // DATE is month/day/four-digit year and TIME is 24-hour hours:minutes:seconds, each field
    // zero-padded.
    if (date)
        std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_year + 1900);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string RawValue(const ConfigNode& item, const std::string& name) {
    auto is = [&](const char* tag) { return strcasecmp(name.c_str(), tag) == 0; };
    if (is("DATE")) return LocalNow(true);
    if (is("TIME")) return LocalNow(false);
    if (is("DISPLAYNAME")) return item.DisplayName;
    if (is("SERVER")) return item.ParamServer;
    if (is("OCCURENCE")) return OccurrenceText(item.run.status);
    if (is("RESULT")) return DisplayStatusText(item.run.status, item.run.busy != 0);
    // The text of the last outcome, not the second result line.
    if (is("EXPLANATION")) return item.run.resultText;
    return kNoValue;
}

} // namespace

void ConvertLineBreaks(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A pair is consumed as one unit and the index skips its second bar, so "|||" gives CR LF
        // then "|", and "||||" gives two line breaks.
        if (text[i] == '|' && i + 1 < text.size() && text[i + 1] == '|') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
}

std::string TagValue(const ConfigNode& item, const std::string& name, bool quote) {
    std::string value = RawValue(item, name);
    // The cap applies before quoting, so a quoted value may be longer than kTagValueMax by its
    // quotes and escapes.
    if (value.size() > kTagValueMax) value = kNoValue;
    return quote ? QuoteArgument(value) : value;
}

void ExpandTemplate(const ConfigNode& item, std::string& text, size_t capacity, bool quote) {
    const std::string source = std::move(text);
    text.clear();
    size_t at = 0;
    for (;;) {
        const size_t open = source.find(kOpen, at);
        if (open == std::string::npos) break;
        const size_t close = source.find(kClose, open + 2);
        if (close == std::string::npos) break; // the rest is copied as written
        const std::string name =
            Trimmed(source.substr(open + 2, std::min(close - open - 2, kTagNameMax)));
        const std::string value = TagValue(item, name, quote);
        const size_t before = open - at;
        // Never reach the capacity: it counts the terminator.
        if (before + text.size() + value.size() >= capacity) return;
        text.append(source, at, before);
        text += value;
        at = close + 2;
    }
    // The tail after the last tag, or after an unclosed "<%", is appended whole only if it fits
    // below the capacity; otherwise none of it is kept.
    if (source.size() - at + text.size() < capacity) text.append(source, at, std::string::npos);
}

} // namespace wdl
