// The Event Log check on real journal files, written by
// systemd-journal-remote from export-format fixtures (it keeps trusted
// fields such as _HOSTNAME, _UID and _TRANSPORT as given). The local
// journal of this machine is never read.
#include "config/monitor_types.h"
#include "platform/journal_reader.h"
#include "service/checks/check_eventlog.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wdl {
namespace {

using Entry = std::map<std::string, std::string>;
// The tool writes journal files from export text; SetUp skips every test when it is not present.
constexpr const char* kJournalRemote = "/usr/lib/systemd/systemd-journal-remote";

// Writes the entries into a journal file at `path` (name ends in .journal).
void WriteJournal(const std::string& path, const std::vector<Entry>& entries) {
    // Each entry gets a realtime stamp one second later than the previous one, a rising monotonic
    // stamp and the same boot id before its own fields; the blank line ends the entry in the
    // export format.
    std::string text;
    uint64_t n = 0;
    for (const auto& e : entries) {
        ++n;
        text += "__REALTIME_TIMESTAMP=" + std::to_string(1700000000000000ull + n * 1000000) + "\n";
        text += "__MONOTONIC_TIMESTAMP=" + std::to_string(n * 1000) + "\n";
        text += "_BOOT_ID=0123456789abcdef0123456789abcdef\n";
        for (const auto& [k, v] : e)
            text += k + "=" + v + "\n";
        text += "\n";
    }
    // The export text goes to a temporary file that is fed to the tool on standard input; its
    // output is discarded, so only the exit status shows a failure.
    test::TempDir tmp("wdljin");
    test::writeFile(tmp / "in.export", text);
    std::string cmd = std::string(kJournalRemote) + " --output='" + path + "' - < '" +
                      (tmp / "in.export") + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class JournalCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kJournalRemote))
            GTEST_SKIP() << "systemd-journal-remote is not installed";
        // dir_/remote is where the check looks for other computers' journals, as the
        // RemoteJournals value written next says; reg_ already points WDL_REGISTRY at this
        // registry file.
        std::filesystem::create_directories(dir_ / "remote");
        test::writeFile(dir_ / "registry.ini",
                        "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\EventLog]\r\n"
                        "RemoteJournals=" +
                            (dir_ / "remote") + "\r\n");
    }

    ConfigNode Item(const std::string& server, const std::string& log, const char* codes) {
        ConfigNode r;
        r.Type = MonitorEventLog;
        r.ParamServer = server;
        r.Param[0] = log;
        r.ParamByteCodes = codes;
        return r;
    }

    // halted reads halt_ on each call, so a test sets halt_ before Run; completed reports false
    // when the check ended without an outcome.
    CheckOutcome Run(const ConfigNode& r, bool* completed = nullptr) {
        Win32Env env;
        env.halted = [this] { return halt_; };
        CheckOutcome out;
        bool done = CheckEventLog(r, env, out);
        if (completed) *completed = done;
        return out;
    }

    // Members are built in this order, so dir_ exists before reg_ takes its path.
    test::TempDir dir_{"wdljournal"};
    test::ScopedEnv reg_{"WDL_REGISTRY", dir_ / "registry.ini"};
    bool halt_ = false;
};

// Hosts differ only in case in web1 and Web1, one entry has a command but no identifier, one comes
// over the audit transport, and the last has identifier cron with command sshd.
const std::vector<Entry> kEvents = {
    {{"SYSLOG_IDENTIFIER", "sshd"},
     {"_HOSTNAME", "web1"},
     {"PRIORITY", "3"},
     {"SYSLOG_FACILITY", "4"},
     {"_UID", "0"},
     {"EVENT_ID", "4625"},
     {"MESSAGE", "Failed password for admin"}},
    {{"_COMM", "CRON"}, {"_HOSTNAME", "Web1"}, {"PRIORITY", "6"}, {"MESSAGE", "job ran"}},
    {{"SYSLOG_IDENTIFIER", "kernel"}, {"_HOSTNAME", "db1"}, {"PRIORITY", "4"}},
    {{"SYSLOG_IDENTIFIER", "auditd"},
     {"_HOSTNAME", "db1"},
     {"_TRANSPORT", "audit"},
     {"MESSAGE", "op=login acct=\"x\" res=failed"}},
    {{"SYSLOG_IDENTIFIER", "cron"}, {"_COMM", "sshd"}, {"_HOSTNAME", "web1"}, {"PRIORITY", "6"}},
};

TEST_F(JournalCheck, MatchesOnAJournalFile) {
    const std::string file = dir_ / "events.journal";
    WriteJournal(file, kEvents);
    // The second code flag swaps the outcome: with 0 a found event is an error and a missing one a
    // success, with 1 the reverse. SSHD matches without case, auth and root come from facility 4
    // and uid 0, and the kernel entry, priority 4, drops out when flag 3 is cleared.
    struct {
        const char* name;
        const char* source;
        const char* category;
        const char* id;
        const char* user;
        const char* text;
        const char* codes;
        const char* result;
        int32_t code;
    } cases[] = {
        {"any event", "", "", "", "", "", "00111110", "Event was found", StatusError},
        {"source by identifier", "SSHD", "auth", "4625", "root", "", "00111110", "Event was found",
         StatusError},
        {"source by command", "cron", "", "", "", "JOB RAN", "01111111", "Event was found",
         StatusSuccess},
        {"no such source", "nginx", "", "", "", "", "00111110", "Event was not found",
         StatusSuccess},
        {"missing is error", "nginx", "", "", "", "", "01111110", "Event was not found",
         StatusError},
        {"warning off", "kernel", "", "", "", "", "00101110", "Event was not found", StatusSuccess},
        {"audit failure", "auditd", "", "", "", "", "00000010", "Event was found", StatusError},
        {"audit failure off", "auditd", "", "", "", "", "00111100", "Event was not found",
         StatusSuccess},
        {"absent category", "kernel", "kern", "", "", "", "00111110", "Event was not found",
         StatusSuccess},
    };
    // Param[1] to Param[5] hold source, category, event id, user and description text; the file
    // path itself goes in Param[0].
    for (const auto& c : cases) {
        auto r = Item("", file, c.codes);
        r.Param[1] = c.source;
        r.Param[2] = c.category;
        r.Param[3] = c.id;
        r.Param[4] = c.user;
        r.Param[5] = c.text;
        auto out = Run(r);
        EXPECT_EQ(out.text, c.result) << c.name;
        EXPECT_EQ(out.code, c.code) << c.name;
    }
}

// The server picks entries by hostname from the journals under dir_/remote, without case;
// \\domain\web1 reduces to web1, db1 has no sshd entry, and a host with no entries at all cannot
// be opened.
TEST_F(JournalCheck, OtherComputersFromTheCollectedJournals) {
    WriteJournal(dir_ / "remote/remote-a.journal", kEvents);
    struct {
        const char* server;
        const char* source;
        const char* result;
    } cases[] = {
        {"WEB1", "sshd", "Event was found"},     {"\\\\domain\\web1", "cron", "Event was found"},
        {"db1", "sshd", "Event was not found"},  {"db1", "", "Event was found"},
        {"mail1", "", "Unable to open LogFile"},
    };
    for (const auto& c : cases) {
        auto r = Item(c.server, "Application", "00111110");
        r.Param[1] = c.source;
        auto out = Run(r);
        EXPECT_EQ(out.text, c.result) << c.server << " " << c.source;
    }
}

// A path that does not exist, a missing .journal file and an empty directory all give Unknown with
// the same text.
TEST_F(JournalCheck, LogsThatCannotBeRead) {
    std::filesystem::create_directories(dir_ / "empty");
    for (std::string log : {dir_ / "missing", dir_ / "missing.journal", dir_ / "empty"}) {
        auto out = Run(Item("", log, "00111110"));
        EXPECT_EQ(out.code, StatusUnknown) << log;
        EXPECT_EQ(out.text, "Unable to open LogFile") << log;
    }
}

TEST_F(JournalCheck, HaltAndPauseCountReadEntries) {
    // 120 entries, 60 of them from "worker": the read narrowed to that source
    // sees 60, so it pauses 6 times and tests the halt flag 12 times.
    std::vector<Entry> many;
    for (int i = 0; i < 120; ++i)
        many.push_back({{"SYSLOG_IDENTIFIER", i % 2 ? "worker" : "other"},
                        {"PRIORITY", "6"},
                        {"MESSAGE", "entry " + std::to_string(i)}});
    const std::string file = dir_ / "many.journal";
    WriteJournal(file, many);
    test::MockClock clock;
    test::ScopedClock scoped(clock);
    struct {
        const char* source;
        uint64_t pausedMs;
    } cases[] = {{"worker", 600}, {"", 1200}};
    // The description text never matches and flag 7 is set, so every narrowed entry is read and
    // the pauses depend only on how many: at 100 ms a pause, 60 worker entries make 600 ms and all
    // 120 make 1200 ms.
    for (const auto& c : cases) {
        auto r = Item("", file, "00111111");
        r.Param[1] = c.source;
        r.Param[5] = "never in any message";
        auto start = clock.tickMs();
        auto out = Run(r);
        EXPECT_EQ(out.text, "Event was not found");
        EXPECT_EQ(clock.tickMs() - start, c.pausedMs) << c.source;
    }
    // Halted: the 5th entry read ends the check without an outcome.
    halt_ = true;
    // With halt_ set the check stops at its first halt test, before any pause, so the clock does
    // not move and no text is written.
    bool completed = true;
    auto r = Item("", file, "00111111");
    r.Param[5] = "never";
    auto start = clock.tickMs();
    auto out = Run(r, &completed);
    EXPECT_FALSE(completed);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(clock.tickMs(), start);
}

// The narrowed read must agree with a full read filtered here: for each host and source the
// expected result comes from reading every entry, comparing the host without case and applying
// EventMatches.
TEST_F(JournalCheck, NarrowedReadsFindWhatFullReadsFind) {
    const std::string file = dir_ / "events.journal";
    WriteJournal(file, kEvents);
    for (const char* host : {"", "web1", "DB1"}) {
        for (const char* source : {"", "sshd", "Cron", "CRON", "kernel", "nobody"}) {
            auto r = Item(host, file, "00111110");
            r.Param[1] = source;
            // Full read: every entry, the host compared by the test.
            auto reader = journal::JournalReader::OpenPath(file, nullptr);
            ASSERT_TRUE(reader);
            journal::JournalEvent e;
            bool expected = false;
            // Reading stops at the first matching entry.
            while (reader->Next(e) && !expected)
                expected =
                    (!*host || strcasecmp(host, e.computer.c_str()) == 0) && EventMatches(r, e);
            auto out = Run(r);
            EXPECT_EQ(out.text, expected ? "Event was found" : "Event was not found")
                << host << "/" << source;
        }
    }
}

} // namespace
} // namespace wdl
