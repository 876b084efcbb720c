// The text log: "LOG.TXT" in the directory of `Path` (section `FileLog`), a
// comma-separated line per record under a header line, with numbered backups
// "LOG0000.TXT" .. "LOG9997.TXT" when it is full. The file-log settings are
// read again from the tree file for every record, so a change made in the
// console applies to the next one.
#pragma once

#include <cstdint>
#include <string>

namespace wdl {

struct ConfigStore;
struct ConfigNode;
struct FileLogSettings;

inline constexpr const char* kTextLogHeader =
    "Time,Monitor Description,Monitor Type, Monitor Result, Message";

// "MM/DD/YYYY hh:mm:ss AM" in local time, on the 12-hour clock (12 for the
// hours 0 and 12).
std::string FormatLogTime(int64_t time);

// "LOG.TXT" and "LOG%04d.TXT" in `dir`.
std::string TextLogPath(const std::string& dir);
std::string TextLogBackupPath(const std::string& dir, int number);

enum TextLogResult {
    TextLogWritten = 1,
    TextLogSkipped = 0, // disabled, suspended, every backup name taken, or no directory
    TextLogFailed = -1, // the log's path is taken by something else, or no rights
};

// Appends one record with the settings given, handling size, backup and the
// header first. Fields go in as they are (no quoting), line breaks excepted.
TextLogResult AppendTextLogRecord(const FileLogSettings& settings, int64_t time,
                                  const std::string& description, const std::string& typeName,
                                  const std::string& statusText, const std::string& message);

// Service: reads the file-log settings, then writes the node's final result
// (time: its result time).
TextLogResult AppendTextLog(ConfigStore& store, const ConfigNode& node);
// Service: reads the file-log settings, then writes a banner line (time: now).
TextLogResult AppendTextLogBanner(ConfigStore& store, const std::string& banner);

} // namespace wdl
