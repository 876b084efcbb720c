#include "config/text_log.h"

#include "config/append_file.h"
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"
#include "platform/clock.h"
#include "platform/unc_path.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace wdl {

namespace {

constexpr int kLastBackup = 9997;
constexpr off_t kEmptyBelow = 10; // a log this small holds not even its header

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool AppendLine(const std::string& path, const std::string& line) {
    int err = AppendRecordLine(path, line);
    if (err != 0) errno = err;
    return err == 0;
}

// A missing directory is skipped silently; anything else in the way is a
// failure the service reports.
TextLogResult NotWritten() {
    return errno == ENOENT ? TextLogSkipped : TextLogFailed;
}

// Room for the next record: a stub file is dropped, a full one is backed up
// (or logging stays suspended). False when nothing may be written.
bool MakeRoom(const FileLogSettings& s, const std::string& dir, const std::string& log) {
    struct stat st;
    if (::stat(log.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        ::unlink(log.c_str()); // an unreadable size counts as an empty log
        return true;
    }
    if (st.st_size < kEmptyBelow) {
        ::unlink(log.c_str());
        return true;
    }
    if (st.st_size / 1000 < s.MaxSizeKB) return true;
    if (!s.BackupIfNeeded) return false;
    for (int n = 0; n <= kLastBackup; ++n) {
        std::string backup = TextLogBackupPath(dir, n);
        if (Exists(backup)) continue;
        std::error_code ec;
        std::filesystem::copy_file(log, backup, ec);
        if (ec) return false;
        ::unlink(log.c_str());
        return true;
    }
    return false;
}

// The directory the log goes to: a UNC path of this computer through the
// share table; a UNC path of another computer is not written (the service
// keeps its log on its own disks), like a directory that cannot be opened.
bool LogDirectory(const std::string& path, std::string& dir) {
    std::optional<unc::UncPath> u = unc::Parse(path);
    if (!u) {
        dir = path;
        return true;
    }
    if (!unc::IsThisComputer(u->server)) return false;
    std::optional<std::string> local = unc::LocalPath(*u);
    if (!local) return false;
    dir = *local;
    return true;
}

} // namespace

std::string FormatLogTime(int64_t time) {
    time_t t = static_cast<time_t>(time);
    struct tm tm {};
    localtime_r(&t, &tm);
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::string TextLogPath(const std::string& dir) {
    return BuildPath(dir, "LOG.TXT");
}

std::string TextLogBackupPath(const std::string& dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "LOG%04d.TXT", number);
    return BuildPath(dir, name);
}

TextLogResult AppendTextLogRecord(const FileLogSettings& s, int64_t time,
                                  const std::string& description, const std::string& typeName,
                                  const std::string& statusText, const std::string& message) {
    if (!s.Enabled) return TextLogSkipped;
    std::string dir;
    if (!LogDirectory(s.Path, dir)) return TextLogSkipped;
    const std::string log = TextLogPath(dir);
    if (!MakeRoom(s, dir, log)) return TextLogSkipped;
    if (!Exists(log) && !AppendLine(log, std::string(kTextLogHeader) + "\r\n")) return NotWritten();
    const size_t any = std::string::npos;
    std::string line = FormatLogTime(time) + "," + OneLine(description, any) + "," +
                       OneLine(typeName, any) + "," + OneLine(statusText, any) + "," +
                       OneLine(message, any) + "\r\n";
    return AppendLine(log, line) ? TextLogWritten : NotWritten();
}

TextLogResult AppendTextLog(ConfigStore& store, const ConfigNode& node) {
    FileLogSettings s;
    ReadFileLog(store, s);
    return AppendTextLogRecord(
        s, node.run.resultTime, node.DisplayName.empty() ? "unknown" : node.DisplayName,
        MonitorTypeName(node.Type), StatusText(node.run.status), node.run.resultText);
}

TextLogResult AppendTextLogBanner(ConfigStore& store, const std::string& banner) {
    FileLogSettings s;
    ReadFileLog(store, s);
    return AppendTextLogRecord(s, Clock::get().now(), "Unknown", "Unknown",
                               StatusText(StatusUnknown), banner);
}

} // namespace wdl
