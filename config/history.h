// Monthly history files: "server/db/YYYYMM.dat", one line per record,
// "time|node id|status|text" ended by CR LF. The month is the local calendar
// month of the record time. The service appends; the console's reports read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wdl {

struct ConfigStore;
struct ConfigNode;

struct HistoryRecord {
    int64_t time = 0;
    int32_t id = 0;
    int32_t status = 0;
    std::string text;
};

inline constexpr const char* kServiceStoppedText = "Service is stopped";

// "200302.dat" for a time in February 2003, local time.
std::string HistoryFileName(int64_t time);
// The line of a record, CR LF included; line breaks inside the text become
// blanks so that one record stays one line.
std::string FormatHistoryLine(const HistoryRecord& record);
// Appends one record to the file of its month (created when absent; the
// directory never is). 1 on success, 0 when the file could not be written.
int AppendHistory(const ConfigStore& store, const HistoryRecord& record);
// The record of a node's final result: its result time, id, status and text.
int AppendHistory(const ConfigStore& store, const ConfigNode& node);

// Splits a line of any shape: false when it does not start with three
// numbers separated by '|' (the text after the third '|' may hold '|').
bool ParseHistoryLine(std::string_view line, HistoryRecord& out);
// The records of one month file (local year and month), in file order;
// malformed lines are skipped. Empty when the file is missing.
std::vector<HistoryRecord> ReadHistoryMonth(const ConfigStore& store, int year, int month);

} // namespace wdl
