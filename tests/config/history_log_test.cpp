/*
 * Tests the monthly history files, the history line parser and the text log. History records are
 * appended as time|id|status|text lines to a file named from the local year and month of the
 * record's own time, and are read back one month at a time. The text log writes comma-separated
 * lines under a header, moves a full log to the first free numbered backup, and resolves UNC paths
 * of this computer through a share table. A fixed clock and ScopedTimeZone keep month boundaries
 * and 12-hour times the same on every run.
 */
#include "config/activity_ring.h"
#include "config/config_node.h"
#include "config/globals.h"
#include "config/history.h"
#include "config/monitor_types.h"
#include "config/text_log.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace wdl {
namespace {

using test::LocalTime;
using test::readFile;
using test::ScopedTimeZone;
using test::StoreFixture;
using test::writeFile;

class HistoryTest : public StoreFixture {};

TEST_F(HistoryTest, RecordsGoToTheLocalMonthOfTheirTime) {
    ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
    // The clock is set an hour later, but the record still goes to 202601.dat, because the
    // record's time picks the file and the clock does not.
    const int64_t lastOfJanuary = LocalTime(2026, 1, 31, 23, 59, 59);
    clock_.setNow(lastOfJanuary + 3600); // written in February
    ASSERT_EQ(AppendHistory(*store_, HistoryRecord{lastOfJanuary, 42, 3, "No reply | timeout"}), 1);
    // One second later is already February in local time, so this record lands in 202602.dat, with
    // its CR LF turned into two spaces.
    ASSERT_EQ(AppendHistory(*store_, HistoryRecord{lastOfJanuary + 1, 42, 1, "a\r\nb"}), 1);
    EXPECT_EQ(HistoryFileName(lastOfJanuary), "202601.dat");
    EXPECT_EQ(readFile(store_->historyDir + "/202601.dat"),
              std::to_string(lastOfJanuary) + "|42|3|No reply | timeout\r\n");
    EXPECT_EQ(readFile(store_->historyDir + "/202602.dat"),
              std::to_string(lastOfJanuary + 1) + "|42|1|a  b\r\n");

    auto jan = ReadHistoryMonth(*store_, 2026, 1);
    ASSERT_EQ(jan.size(), 1u);
    EXPECT_EQ(jan[0].time, lastOfJanuary);
    EXPECT_EQ(jan[0].id, 42);
    EXPECT_EQ(jan[0].status, 3);
    EXPECT_EQ(jan[0].text, "No reply | timeout");
    // A month with no file reads as an empty list.
    EXPECT_TRUE(ReadHistoryMonth(*store_, 2025, 12).empty());
}

TEST_F(HistoryTest, MissingDirectoryIsSkipped) {
    std::filesystem::remove_all(store_->historyDir);
    // With the history directory removed, the append returns 0.
    EXPECT_EQ(AppendHistory(*store_, HistoryRecord{1700000000, 1, 0, kServiceStoppedText}), 0);
}

// A last line torn by a full disk or a power loss stays one damaged line;
// the record appended after it is read intact. Line ends already there are
// left as they are.
TEST_F(HistoryTest, AppendAfterATornLineStartsANewLine) {
    const int64_t t = 1700000005;
    const std::string file = store_->historyDir + "/" + HistoryFileName(t);
    // The exact line one append of this record writes: four fields joined by | and ended with CR
    // LF.
    const std::string record = "1700000005|1002|2|Timed out\r\n";
    struct Row {
        const char* before;
        std::string after;
    } rows[] = {
        {"1700000001|1001|1|Reply fr", "1700000001|1001|1|Reply fr\r\n" + record},
        {"1700000001|1001|1|ok\r\n", "1700000001|1001|1|ok\r\n" + record},
        {"1700000001|1001|1|ok\n", "1700000001|1001|1|ok\n" + record},
        {"1700000001|1001|1|ok\r", "1700000001|1001|1|ok\r\n" + record}, // CR LF cut in half
        {"", record},
    };
    // Each row gives the file before the append and the whole file after it. A last line with no
    // line end, or one ending in a lone CR, gets CR LF added before the new record. A line already
    // ending in CR LF or a bare LF is left as it is.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.before);
        writeFile(file, r.before);
        ASSERT_EQ(AppendHistory(*store_, HistoryRecord{t, 1002, 2, "Timed out"}), 1);
        EXPECT_EQ(readFile(file), r.after);
        bool found = false;
        // Whatever shape the line before it had, the appended record must parse back intact from
        // the month that holds HistoryFileName(t).
        for (const auto& rec : ReadHistoryMonth(*store_, 2023, 11))
            found |= rec.id == 1002 && rec.text == "Timed out";
        EXPECT_TRUE(found);
    }
    // Something other than a file in its place fails at once, and loses
    // nothing that was there.
    std::filesystem::remove(file);
    // A FIFO at the file's path makes the append return 0 at once, per the comment above.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    EXPECT_EQ(AppendHistory(*store_, HistoryRecord{t, 1002, 2, "Timed out"}), 0);
}

// A line needs a numeric time and at least three | separators. A trailing CR is dropped, and the
// text may be empty or hold more |. An id past int32 is held at INT32_MAX, while a time past int64
// rejects the line.
TEST(History, LinesOfAnyShape) {
    struct Case {
        const char* line;
        bool ok;
        int64_t time;
        int32_t id, status;
        const char* text;
    } cases[] = {
        {"1700000000|12|1|ok\r", true, 1700000000, 12, 1, "ok"},
        {"1700000000|12|1|", true, 1700000000, 12, 1, ""},
        {"1|2|3|a|b|c", true, 1, 2, 3, "a|b|c"},
        {"-5|99999999999|3|x", true, -5, INT32_MAX, 3, "x"},
        {"1700000000|12|1", false, 0, 0, 0, ""},
        {"", false, 0, 0, 0, ""},
        {"|||", false, 0, 0, 0, ""},
        {"abc|1|2|x", false, 0, 0, 0, ""},
        {"99999999999999999999999|1|2|x", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HistoryRecord r;
        ASSERT_EQ(ParseHistoryLine(c.line, r), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r.time, c.time);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(TextLog, TwelveHourClock) {
    // LocalTime and FormatLogTime both use this zone, so the printed fields match the wall time
    // given.
    ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
    struct {
        int hour, min;
        const char* want;
    } cases[] = {
        {0, 5, "03/07/2026 12:05:09 AM"},   {1, 0, "03/07/2026 01:00:09 AM"},
        {11, 59, "03/07/2026 11:59:09 AM"}, {12, 30, "03/07/2026 12:30:09 PM"},
        {13, 0, "03/07/2026 01:00:09 PM"},  {23, 59, "03/07/2026 11:59:09 PM"},
    };
    // Hour 0 prints as 12 AM and hour 12 as 12 PM, and the other hours print modulo 12 with two
    // digits.
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogTime(LocalTime(2026, 3, 7, c.hour, c.min, 9)), c.want);
}

class TextLogTest : public StoreFixture {
  protected:
    // The same folder a missing FileLog section defaults to, so tests without settings write here
    // too.
    std::string LogDir() { return dir_ / "server/logs"; }
    std::string Log() { return TextLogPath(LogDir()); }
    // Stores a FileLog section, which later AppendTextLog and AppendTextLogBanner calls read back
    // from the store.
    void Settings(int enabled, int maxKB, int backup) {
        FileLogSettings s;
        s.Enabled = enabled;
        s.Path = LogDir();
        s.MaxSizeKB = maxKB;
        s.BackupIfNeeded = backup;
        ASSERT_EQ(WriteFileLog(*store_, s), 1);
    }
};

TEST_F(TextLogTest, DefaultsAndRecordLayout) {
    ScopedTimeZone tz("UTC0");
    // The fixed clock stamps the banner line, while a monitor line takes its time from
    // run.resultTime instead.
    clock_.setNow(LocalTime(2026, 3, 7, 12, 30, 0));
    // No FileLog section: root + "server/logs", enabled.
    ASSERT_EQ(AppendTextLogBanner(*store_, kBannerStarted), TextLogWritten);
    ConfigNode n(7);
    n.DisplayName = "web, main";
    n.Type = MonitorHttp;
    n.run.status = StatusFailure;
    n.run.busy = 1; // the text log never shows "Processing"
    n.run.resultTime = LocalTime(2026, 3, 7, 0, 5, 0);
    n.run.resultText = "HTTP 500\r\nInternal";
    ASSERT_EQ(AppendTextLog(*store_, n), TextLogWritten);
    // An empty name is written as lowercase unknown.
    n.DisplayName.clear();
    ASSERT_EQ(AppendTextLog(*store_, n), TextLogWritten);
    // A new log starts with the header line, the comma in the name is written unescaped, and the
    // CR LF in the result becomes two spaces.
    EXPECT_EQ(readFile(Log()),
              "Time,Monitor Description,Monitor Type, Monitor Result, Message\r\n"
              "03/07/2026 12:30:00 PM,Unknown,Unknown,Unknown," +
                  std::string(kBannerStarted) +
                  "\r\n"
                  "03/07/2026 12:05:00 AM,web, main,Http/Https,Failure,HTTP 500  Internal\r\n"
                  "03/07/2026 12:05:00 AM,unknown,Http/Https,Failure,HTTP 500  Internal\r\n");
}

TEST_F(TextLogTest, TornLastLineAndPathsTakenByOthers) {
    ScopedTimeZone tz("UTC0");
    clock_.setNow(LocalTime(2026, 3, 7, 12, 30, 0));
    Settings(1, 1000, 1);
    const std::string header = std::string(kTextLogHeader) + "\r\n";
    // The torn last line, with no line end, gets CR LF before the next record, so both lines stay
    // whole.
    writeFile(Log(), header + "03/07/2026 12:00:00 PM,a,Icmp Ping,Succ");
    ASSERT_EQ(AppendTextLogBanner(*store_, "next"), TextLogWritten);
    EXPECT_EQ(readFile(Log()), header + "03/07/2026 12:00:00 PM,a,Icmp Ping,Succ\r\n"
                                        "03/07/2026 12:30:00 PM,Unknown,Unknown,Unknown,next\r\n");
    // The log is a directory, or the folder is a file: a failure the
    // service reports, unlike a missing folder, which is skipped.
    std::filesystem::remove(Log());
    // A directory at the log path, and then a plain file at the folder path, each give
    // TextLogFailed, and the file standing in for the folder keeps its content.
    std::filesystem::create_directory(Log());
    EXPECT_EQ(AppendTextLogBanner(*store_, "x"), TextLogFailed);
    std::filesystem::remove_all(LogDir());
    writeFile(LogDir(), "a file");
    EXPECT_EQ(AppendTextLogBanner(*store_, "x"), TextLogFailed);
    EXPECT_EQ(readFile(LogDir()), "a file");
}

// A UNC path of this computer goes through the share table; one of another
// computer is not written.
TEST_F(TextLogTest, UncPathsOfThisComputerAndOthers) {
    // The share table maps the share Logs to LogDir(). Both UNC forms that name this computer
    // resolve through it, and the lowercase logs still matches Logs.
    writeFile(dir_ / "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\Shares]\r\n"
                                     "Logs=" +
                                         LogDir() + "\r\n");
    test::ScopedEnv reg("WDL_REGISTRY", dir_ / "registry.ini");
    FileLogSettings s;
    for (const char* path : {"\\\\localhost\\logs\\", "//127.0.0.1/Logs"}) {
        s.Path = path;
        ASSERT_EQ(WriteFileLog(*store_, s), 1);
        EXPECT_EQ(AppendTextLogBanner(*store_, path), TextLogWritten) << path;
    }
    EXPECT_NE(readFile(Log()).find("//127.0.0.1/Logs"), std::string::npos);
    // Another computer's name, or a share missing from the table, skips the append, and nothing is
    // written under that path.
    for (const char* path : {"\\\\elsewhere\\logs\\", "\\\\localhost\\unknown\\"}) {
        s.Path = path;
        ASSERT_EQ(WriteFileLog(*store_, s), 1);
        EXPECT_EQ(AppendTextLogBanner(*store_, "x"), TextLogSkipped) << path;
    }
    EXPECT_FALSE(std::filesystem::exists("\\\\elsewhere\\logs\\LOG.TXT"));
}

TEST_F(TextLogTest, SizeBackupAndSuspension) {
    // A stub of 5 bytes is replaced by a new log with its header.
    Settings(1, 1, 1);
    writeFile(Log(), "12345");
    ASSERT_EQ(AppendTextLogBanner(*store_, "one"), TextLogWritten);
    EXPECT_EQ(readFile(Log()).rfind(kTextLogHeader, 0), 0u);

    // At 1000 x MaxSizeKB bytes the log goes to the first free backup name.
    writeFile(TextLogBackupPath(LogDir(), 0), "taken");
    const std::string full(1000, 'x');
    writeFile(Log(), full);
    ASSERT_EQ(AppendTextLogBanner(*store_, "two"), TextLogWritten);
    EXPECT_EQ(readFile(TextLogBackupPath(LogDir(), 1)), full);
    EXPECT_EQ(readFile(TextLogBackupPath(LogDir(), 0)), "taken");
    EXPECT_EQ(std::filesystem::path(TextLogBackupPath(LogDir(), 1)).filename(), "LOG0001.TXT");
    const std::string fresh = readFile(Log());
    EXPECT_EQ(fresh.rfind(kTextLogHeader, 0), 0u);
    EXPECT_NE(fresh.find(",two\r\n"), std::string::npos);

    // 999 bytes is not full yet.
    writeFile(Log(), std::string(999, 'y'));
    ASSERT_EQ(AppendTextLogBanner(*store_, "three"), TextLogWritten);
    EXPECT_FALSE(FileExists(TextLogBackupPath(LogDir(), 2)));

    // Without backups a full log stays as it is and nothing more is written.
    Settings(1, 1, 0);
    writeFile(Log(), full);
    EXPECT_EQ(AppendTextLogBanner(*store_, "four"), TextLogSkipped);
    EXPECT_EQ(readFile(Log()), full);

    // Disabled: nothing, not even a new file.
    Settings(0, 1, 1);
    std::filesystem::remove(Log());
    EXPECT_EQ(AppendTextLogBanner(*store_, "five"), TextLogSkipped);
    EXPECT_FALSE(FileExists(Log()));
}

TEST_F(TextLogTest, MissingDirectoryIsSkippedSilently) {
    // The folder does not exist, so the append is skipped and no part of the path is created.
    FileLogSettings s;
    s.Path = dir_ / "no/such/dir";
    ASSERT_EQ(WriteFileLog(*store_, s), 1);
    EXPECT_EQ(AppendTextLogBanner(*store_, "x"), TextLogSkipped);
    EXPECT_FALSE(FileExists(dir_ / "no"));
}

} // namespace
} // namespace wdl
