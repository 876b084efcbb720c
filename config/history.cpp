/*
 * Names, writes and reads the monthly history files. A record's file comes from the local year and
 * month of its time. The record is formatted as one CR LF line and appended to that file. Reading
 * a month parses each line back and drops the ones that do not parse. The node overload of
 * AppendHistory takes the node's last run result.
 */
#include "config/history.h"

#include "config/append_file.h"
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/text_clean.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace wdl {

namespace {

// Zero-padded, so year 2003 and month 2 give "200302.dat".
std::string MonthFileName(int year, int month) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d.dat", year, month);
    return buf;
}

// A decimal number with an optional sign; false when there are no digits or
// it does not fit.
bool ParseField(std::string_view s, int64_t& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // A lone sign with no digits, or an empty field, is rejected here.
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // Keeps v at most (INT64_MAX - 9) / 10 before the step, so v * 10 + 9 can never pass
        // INT64_MAX.
        if (v > (INT64_MAX - 9) / 10) return false;
        v = v * 10 + (s[i] - '0');
    }
    out = neg ? -v : v;
    return true;
}

} // namespace

std::string HistoryFileName(int64_t time) {
    time_t t = static_cast<time_t>(time);
    struct tm tm {};
    // When the time cannot be converted to local time, the record goes to "197001.dat".
    if (!localtime_r(&t, &tm)) return MonthFileName(1970, 1);
    return MonthFileName(tm.tm_year + 1900, tm.tm_mon + 1);
}

std::string FormatHistoryLine(const HistoryRecord& r) {
    return std::to_string(r.time) + "|" + std::to_string(r.id) + "|" + std::to_string(r.status) +
           "|" + OneLine(r.text, std::string::npos) + "\r\n";
}

int AppendHistory(const ConfigStore& store, const HistoryRecord& record) {
    const std::string path = BuildPath(store.historyDir, HistoryFileName(record.time));
    int err = AppendRecordLine(path, FormatHistoryLine(record));
    // A failed append returns 0 and leaves the error from AppendRecordLine in errno for the
    // caller.
    if (err != 0) errno = err;
    return err == 0 ? 1 : 0;
}

int AppendHistory(const ConfigStore& store, const ConfigNode& node) {
    return AppendHistory(
        store, HistoryRecord{node.run.resultTime, node.id, node.run.status, node.run.resultText});
}

bool ParseHistoryLine(std::string_view line, HistoryRecord& out) {
    // getline strips only the LF, so the CR of each CR LF line is removed here.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    int64_t fields[3];
    size_t pos = 0;
    // Each of the three numbers must end at a '|'. Everything after the third bar is the text, so
    // "5|12|1|a|b" gives time 5, id 12, status 1 and text "a|b".
    for (int k = 0; k < 3; ++k) {
        size_t bar = line.find('|', pos);
        if (bar == std::string_view::npos || !ParseField(line.substr(pos, bar - pos), fields[k]))
            return false;
        pos = bar + 1;
    }
    out.time = fields[0];
    // The id and status are parsed as 64-bit values and narrowed through ClampInt32.
    out.id = ClampInt32(long(fields[1]));
    out.status = ClampInt32(long(fields[2]));
    out.text = std::string(line.substr(pos));
    return true;
}

std::vector<HistoryRecord> ReadHistoryMonth(const ConfigStore& store, int year, int month) {
    std::vector<HistoryRecord> out;
    // Binary mode leaves the CR for ParseHistoryLine to strip. A missing file fails the stream, so
    // the loop never runs and the result is empty.
    std::ifstream in(BuildPath(store.historyDir, MonthFileName(year, month)), std::ios::binary);
    std::string line;
    // One record is reused: a successful parse overwrites all four fields before it is copied.
    HistoryRecord r;
    while (std::getline(in, line))
        if (ParseHistoryLine(line, r)) out.push_back(r);
    return out;
}

} // namespace wdl
