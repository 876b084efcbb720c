// The rules of the Win32 checks that need no server: logon names, UNC paths
// and the share table, disk decisions, service states and the name cache,
// event criteria, journal fields, pattern search and wildcards, and the
// local File Existence and Disk Space checks on a temporary directory.
#include "config/monitor_types.h"
#include "platform/journal_reader.h"
#include "platform/svcctl_client.h"
#include "platform/unc_path.h"
#include "service/checks/check_disk.h"
#include "service/checks/check_eventlog.h"
#include "service/checks/check_file.h"
#include "service/checks/check_service.h"
#include "service/checks/win32_logon.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sys/statvfs.h>

namespace wdl {
namespace {

// An empty server gives no name; a bare name or \\name gets the ipc$ share; a path keeps only
// server and share; a lone trailing share separator stays; a single leading backslash is kept and
// prefixed, giving three.
TEST(Win32Logon, RemoteNames) {
    struct {
        const char* server;
        const char* name;
    } cases[] = {
        {"", ""},
        {"pc", "\\\\pc\\ipc$"},
        {"\\\\pc", "\\\\pc\\ipc$"},
        {"\\\\pc\\data", "\\\\pc\\data"},
        {"\\\\pc\\data\\dir\\file.txt", "\\\\pc\\data"},
        {"\\\\pc\\", "\\\\pc\\"},
        {"\\pc", "\\\\\\pc\\ipc$"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteLogonName(c.server), c.name) << c.server;
}

TEST(Win32Logon, EmptyNameFailsAndLocalNeedsNone) {
    // Logon is asked for (flag 1) in each case but the last: an empty server fails for disk and
    // event-log items, names holding ';' or a space fail, local and remote names pass, and with
    // the flag 0 even an empty server runs.
    struct {
        int32_t type;
        const char* server;
        int32_t isLogin;
        bool runs;
    } cases[] = {
        {MonitorDiskSpace, "", 1, false},
        {MonitorEventLog, "", 1, false},
        {MonitorDiskSpace, "localhost", 1, true},
        {MonitorFileExistence, "\\\\127.0.0.1\\C$\\x", 1, true},
        {MonitorEventLog, "remote-host", 1, true},
        {MonitorDiskSpace, "bad;name", 1, false},
        {MonitorDiskSpace, "bad name", 1, false},
        {MonitorDiskSpace, "", 0, true},
    };
    for (const auto& c : cases) {
        ConfigNode r;
        r.Type = c.type;
        r.ParamServer = c.server;
        r.ParamIsLogin = c.isLogin;
        r.ParamLogin = "ops";
        r.ParamPassword = "secret";
        Win32Env env;
        CheckOutcome out;
        EXPECT_EQ(RemoteLogon(r, env, out), c.runs) << c.server;
        if (!c.runs) {
            EXPECT_EQ(out.code, StatusUnknown);
            EXPECT_EQ(out.text, "Logon failure using account 'ops'.");
        }
        // Whatever the result, the password must not appear in the outcome text.
        EXPECT_EQ(out.text.find("secret"), std::string::npos);
    }
}

// This computer's name in capitals: names of this computer match in any case.
std::string UpperHost() {
    std::string h = unc::HostName();
    for (auto& c : h)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return h;
}

class ShareTable : public ::testing::Test {
  protected:
    // The Shares section maps Data to the temp dir and D$ to its d subdirectory; lines end in CR
    // LF.
    void SetUp() override {
        test::writeFile(dir_ / "registry.ini",
                        "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\Shares]\r\n"
                        "Data=" +
                            dir_.path() + "\r\nD$=" + dir_.path() + "/d\r\n");
    }
    test::TempDir dir_{"wdlshares"};
    test::ScopedEnv reg_{"WDL_REGISTRY", dir_ / "registry.ini"};
};

TEST_F(ShareTable, UncPathsOfThisComputer) {
    const std::string root = dir_.path();
    struct {
        std::string unc;
        std::optional<std::string> local;
    } cases[] = {
        {"\\\\localhost\\C$\\etc\\hosts", "/etc/hosts"},
        {"//LOCALHOST/c$/etc", "/etc"},
        {"\\\\.\\data\\a\\b", root + "/a/b"},
        {"\\\\127.0.0.1\\DATA\\a\\..\\b", root + "/b"},
        {"\\\\localhost\\data\\..\\escape", std::nullopt},
        {"\\\\localhost\\data\\a\\..\\..\\escape", std::nullopt},
        {"\\\\localhost\\d$\\x", root + "/d/x"},
        {"\\\\localhost\\E$\\x", std::nullopt},
        {"\\\\localhost\\data\\[1]", root + "/[1]"},
        {"\\\\" + UpperHost() + "\\data\\f", root + "/f"},
    };
    for (const auto& c : cases) {
        auto p = unc::Parse(c.unc);
        ASSERT_TRUE(p) << c.unc;
        EXPECT_TRUE(unc::IsThisComputer(p->server)) << c.unc;
        EXPECT_EQ(unc::LocalPath(*p), c.local) << c.unc;
    }
}

// Parse needs two leading separators and a non-empty server, takes either slash, and drops empty
// segments and the trailing separator from rest.
TEST(UncPath, ParseAndServerNames) {
    EXPECT_FALSE(unc::Parse("server\\share"));
    EXPECT_FALSE(unc::Parse("\\\\"));
    EXPECT_FALSE(unc::Parse("\\\\\\share"));
    auto p = unc::Parse("\\\\srv/share\\a//b\\");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->server, "srv");
    EXPECT_EQ(p->share, "share");
    EXPECT_EQ(p->rest, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(unc::IsThisComputer(unc::HostName()));
    EXPECT_FALSE(unc::IsThisComputer("fileserver"));
    // Separator, port, query, escape and whitespace characters and the empty name are rejected;
    // dots are allowed.
    for (const char* bad :
         {"a@b", "a;b", "a:445", "a/b", "a?b", "a#b", "a%41", "a b", "a\tb", "a\\b", ""})
        EXPECT_FALSE(unc::IsValidServerName(bad)) << bad;
    EXPECT_TRUE(unc::IsValidServerName("fileserver.example"));
}

TEST(DiskSpace, LimitsAndDecisions) {
    // ParseDiskLimit gives 0 for empty, zero, negative or non-numeric text, accepts leading space
    // and trailing unit text, and clamps overflow to UINT64_MAX.
    EXPECT_EQ(ParseDiskLimit(""), 0u);
    EXPECT_EQ(ParseDiskLimit("0"), 0u);
    EXPECT_EQ(ParseDiskLimit("-5"), 0u);
    EXPECT_EQ(ParseDiskLimit("abc"), 0u);
    EXPECT_EQ(ParseDiskLimit(" 1024MB"), 1024u);
    EXPECT_EQ(ParseDiskLimit("99999999999999999999999"), UINT64_MAX);
    // 'F' passes when free is at least the limit, 500 against 500 passing; 'U' compares used =
    // total - free, so 1000 - 400 = 600 passes and 1000 - 399 = 601 fails; an unknown mode 'X'
    // acts as 'F', and values above 32 bits print whole.
    struct {
        char mode;
        uint64_t total, free, limit;
        int32_t code;
        const char* text;
    } cases[] = {
        {'F', 1000, 500, 500, StatusSuccess,
         "Enough free space on drive 'C' (current space: 500 MB, minimum: 500 MB)"},
        {'F', 1000, 499, 500, StatusError,
         "Not enough free space on drive 'C' (current space: 499 MB, minimum: 500 MB)"},
        {'U', 1000, 400, 600, StatusSuccess,
         "Used space is OK on drive 'C' (current space: 600 MB, limit: 600 MB)"},
        {'U', 1000, 399, 600, StatusError,
         "Used space exceeded on drive 'C' (current space: 601 MB, limit: 600 MB)"},
        {'X', 1000, 500, 500, StatusSuccess,
         "Enough free space on drive 'C' (current space: 500 MB, minimum: 500 MB)"},
        {'F', 8000000000ull, 5000000000ull, 4294967296ull, StatusSuccess,
         "Enough free space on drive 'C' (current space: 5000000000 MB, minimum: 4294967296 "
         "MB)"},
    };
    for (const auto& c : cases) {
        CheckOutcome out;
        DecideDisk('C', c.mode, DiskSpace{c.total, c.free}, c.limit, out);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.text, c.text);
    }
}

TEST_F(ShareTable, LocalDiskSpaceAndItsFailures) {
    struct statvfs st {};
    ASSERT_EQ(statvfs(dir_.path().c_str(), &st), 0);
    // Expected free megabytes: available blocks times fragment size, divided by 2^20 and
    // truncated, as the check must report for the temp dir.
    const uint64_t freeMb = uint64_t(st.f_bavail) * st.f_frsize / 1048576;
    // The first code is the drive letter, resolved through the share table so D$ is dir_/d, and
    // the second the mode; an unlisted drive or a bad server cannot be read, and empty codes leave
    // the letter out of the share name.
    struct {
        const char* server;
        const char* codes;
        const char* limit;
        int32_t code;
        std::string text;
    } cases[] = {
        {"localhost", "DF", "1", StatusSuccess,
         "Enough free space on drive 'D' (current space: " + std::to_string(freeMb) +
             " MB, minimum: 1 MB)"},
        {"", "DF", "-5", StatusUnknown, "Disk limit not defined properly: -5"},
        {"localhost", "DF", "", StatusUnknown, "Disk limit not defined properly: "},
        {"localhost", "EF", "1", StatusUnknown,
         "Unable to retrieve space for disk \\\\localhost\\E$"},
        {"localhost", "", "1", StatusUnknown, "Unable to retrieve space for disk \\\\localhost\\$"},
        {"bad;host", "CF", "1", StatusUnknown,
         "Unable to retrieve space for disk \\\\bad;host\\C$"},
    };
    // d sits inside the temp dir, so the statvfs figure above is its free space too.
    std::filesystem::create_directories(dir_ / "d");
    for (const auto& c : cases) {
        ConfigNode r;
        r.Type = MonitorDiskSpace;
        r.ParamServer = c.server;
        r.ParamByteCodes = c.codes;
        r.Param[0] = c.limit;
        Win32Env env;
        CheckOutcome out;
        CheckDisk(r, env, out);
        EXPECT_EQ(out.code, c.code) << out.text;
        EXPECT_EQ(out.text, c.text);
        // No case, including empty codes, may put a NUL byte into the text.
        EXPECT_EQ(out.text.find('\0'), std::string::npos);
    }
}

// A service manager with a fixed list; counts what the check asks.
struct FakeServices {
    std::vector<svc::ServiceEntry> entries;
    std::map<std::string, uint32_t> states;
    bool connects = true;
    int enumerations = 0;
    int entriesSeen = 0;
    std::vector<std::string> servers;

    // Each Open records the server it was asked for, so a test can check which name reached the
    // service manager.
    std::unique_ptr<svc::ServiceManager> Open(const std::string& server) {
        servers.push_back(server);
        // Enumerate counts each call and each entry visited and stops as soon as the visitor
        // returns false; OpenService succeeds only for names in states and remembers the name for
        // QueryState.
        struct Manager : svc::ServiceManager {
            FakeServices* f;
            std::string open;
            bool Connect() override { return f->connects; }
            bool Enumerate(const std::function<bool(const svc::ServiceEntry&)>& visit) override {
                ++f->enumerations;
                for (const auto& e : f->entries) {
                    ++f->entriesSeen;
                    if (!visit(e)) break;
                }
                return true;
            }
            bool OpenService(const std::string& name) override {
                open = name;
                return f->states.count(name) > 0;
            }
            bool QueryState(uint32_t& state) override {
                state = f->states.at(open);
                return true;
            }
        };
        auto m = std::make_unique<Manager>();
        m->f = this;
        return m;
    }
};

TEST(Service, StateTexts) {
    struct {
        uint32_t state;
        int32_t code;
        const char* text;
    } cases[] = {
        {1, StatusError, "Spooler service is stopped"},
        {2, StatusError, "Spooler service is pending to start"},
        {3, StatusError, "Spooler service is pending to stop"},
        {4, StatusSuccess, "Spooler service is running"},
        {5, StatusError, "Spooler service is resuming"},
        {6, StatusError, "Spooler service is pausing"},
        {7, StatusError, "Spooler service is paused"},
        {9, StatusUnknown, "Spooler service: unknown service status 9"},
        {0, StatusUnknown, "Spooler service: unknown service status 0"},
    };
    // Codes 1 to 7 each have a text and only 4 is success; any other value, 0 or 9 here, is
    // Unknown and quoted.
    for (const auto& c : cases) {
        CheckOutcome out;
        DescribeServiceState("Spooler", c.state, out);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.text, c.text);
    }
    // An active unit takes its freezer state when freezing (6), frozen (7) or thawing (5);
    // reloading counts as running, failed as stopped, an inactive unit stays stopped even when
    // frozen, and an unknown active state maps to 0.
    struct {
        const char* active;
        const char* freezer;
        uint32_t state;
    } units[] = {{"active", "", 4},         {"reloading", "running", 4}, {"activating", "", 2},
                 {"deactivating", "", 3},   {"inactive", "", 1},         {"failed", "", 1},
                 {"active", "freezing", 6}, {"active", "frozen", 7},     {"active", "thawing", 5},
                 {"maintenance", "", 0},    {"inactive", "frozen", 1}};
    for (const auto& u : units)
        EXPECT_EQ(svc::MapUnitState(u.active, u.freezer), u.state) << u.active << u.freezer;
}

class ServiceCheck : public ::testing::Test {
  protected:
    CheckOutcome Run(const std::string& server, const std::string& name) {
        ConfigNode r;
        r.Type = MonitorService;
        r.ParamServer = server;
        r.Param[0] = name;
        Win32Env env;
        env.halted = [this] { return halt; };
        // The factory ignores the account and hands out FakeServices, so every check in this
        // fixture sees fake's entries and counters.
        env.serviceManagers = [this](const std::string& s, const std::optional<smb::Account>&) {
            return fake.Open(s);
        };
        CheckOutcome out;
        CheckService(r, env, cache, out);
        return out;
    }
    test::MockClock clock;
    test::ScopedClock scoped{clock};
    FakeServices fake;
    ServiceNameCache cache;
    bool halt = false;
};

TEST_F(ServiceCheck, NamesDisplayNamesAndTheCache) {
    fake.entries = {{"cron.service", "Regular background program processing daemon"},
                    {"spooler.service", "Print Spooler"}};
    fake.states = {{"cron.service", 4}, {"spooler.service", 7}};
    auto start = clock.tickMs();
    // CRON finds cron.service without case, taking 200 ms of mock time; each of the first three
    // names, even the exact unit name, costs one enumeration.
    auto out = Run("", "CRON");
    EXPECT_EQ(out.text, "CRON service is running");
    EXPECT_EQ(clock.tickMs() - start, 200u);
    EXPECT_EQ(Run("", "print spooler").text, "print spooler service is paused");
    EXPECT_EQ(Run("", "cron.service").text, "cron.service service is running");
    EXPECT_EQ(fake.enumerations, 3);
    // The cache is not keyed by computer: another server's check takes the
    // name found here.
    EXPECT_EQ(Run("\\\\otherpc", "Print Spooler").text, "Print Spooler service is paused");
    EXPECT_EQ(fake.enumerations, 3);
    // The server reaches the manager without its leading backslashes.
    EXPECT_EQ(fake.servers.back(), "otherpc");
    EXPECT_EQ(Run("", "nothing").text, "Service not found: 'nothing'");
    EXPECT_EQ(Run("", "nothing").code, StatusUnknown);
}

TEST_F(ServiceCheck, FailuresAndHalt) {
    fake.entries = {{"a.service", ""}, {"b.service", ""}, {"gone.service", ""}};
    fake.states = {{"a.service", 4}};
    // gone.service is listed but has no state, so the name resolves and only opening it fails.
    EXPECT_EQ(Run("", "gone").text, "Unable to query service state for service 'gone'");
    halt = true;
    fake.entriesSeen = 0;
    // With halt set the enumeration stops after its first entry, so b is never reached.
    EXPECT_EQ(Run("", "b").text, "Service not found: 'b'");
    EXPECT_EQ(fake.entriesSeen, 1);
    halt = false;
    fake.connects = false;
    // A manager that cannot connect finds no name, but gone was cached by the first run, so it
    // still goes on to the state query.
    EXPECT_EQ(Run("", "a").text, "Service not found: 'a'");
    EXPECT_EQ(Run("", "gone").text, "Unable to query service state for service 'gone'");
}

TEST(Service, CacheBounds) {
    ServiceNameCache cache;
    for (int i = 0; i < 600; ++i)
        cache.Add("name" + std::to_string(i), "unit" + std::to_string(i));
    // Additions past kMaxEntries are not stored: name498 is kept and found in any case, name499 is
    // not.
    EXPECT_EQ(cache.Size(), ServiceNameCache::kMaxEntries);
    EXPECT_EQ(cache.Find("NAME498"), "unit498");
    EXPECT_FALSE(cache.Find("name499"));
    ServiceNameCache longNames;
    // A 300-character name and unit are kept as 260 characters, and a longer lookup key is cut to
    // the same length before the case-insensitive compare, so the trailing zz is ignored.
    longNames.Add(std::string(300, 'x'), std::string(300, 'y'));
    EXPECT_EQ(longNames.Find(std::string(260, 'X') + "zz"), std::string(260, 'y'));
}

TEST(EventLog, Criteria) {
    journal::JournalEvent base;
    base.source = "sshd";
    base.category = "auth";
    base.eventId = 4625;
    base.user = "root";
    base.eventType = journal::kTypeError;
    base.description = "Failed password for admin";
    // Param[1] to Param[5] are source, category, id, user and description; an empty criterion or
    // id 0 matches anything, a criterion on an absent field never matches, codes too short to
    // reach the type's flag match nothing, and with flag 7 set an empty or missing description
    // fails.
    struct {
        const char* name;
        std::array<const char*, 5> params; // Param2..Param6
        const char* codes;
        bool absentFields;
        bool matches;
    } cases[] = {
        {"all empty", {"", "", "", "", ""}, "00111110", false, true},
        {"source any case", {"SSHD", "", "", "", ""}, "00111110", false, true},
        {"other source", {"cron", "", "", "", ""}, "00111110", false, false},
        {"category", {"", "AUTH", "", "", ""}, "00111110", false, true},
        {"absent category", {"", "auth", "", "", ""}, "00111110", true, false},
        {"event id", {"", "", "4625", "", ""}, "00111110", false, true},
        {"other id", {"", "", "4624", "", ""}, "00111110", false, false},
        {"id 0 is any", {"", "", "0", "", ""}, "00111110", false, true},
        {"user", {"", "", "", "ROOT", ""}, "00111110", false, true},
        {"other user", {"", "", "", "nobody", ""}, "00111110", false, false},
        {"errors off", {"", "", "", "", ""}, "00110110", false, false},
        {"short codes", {"", "", "", "", ""}, "001", false, false},
        {"description", {"", "", "", "", "PASSWORD FOR"}, "00111111", false, true},
        {"description missing", {"", "", "", "", "password"}, "00111111", true, false},
        {"empty description pattern", {"", "", "", "", ""}, "00111111", false, false},
        {"description not in text", {"", "", "", "", "accepted"}, "00111111", false, false},
    };
    for (const auto& c : cases) {
        ConfigNode r;
        for (int i = 0; i < 5; ++i)
            r.Param[i + 1] = c.params[i];
        r.ParamByteCodes = c.codes;
        auto e = base;
        if (c.absentFields) {
            e.category.reset();
            e.description.reset();
        }
        EXPECT_EQ(EventMatches(r, e), c.matches) << c.name;
    }
    // Types and their flags: audit success is flag 5, failure flag 6.
    for (int type : {1, 2, 4, 8, 16}) {
        auto e = base;
        e.eventType = type;
        ConfigNode r;
        r.ParamByteCodes = "00000000";
        EXPECT_FALSE(EventMatches(r, e)) << type;
        // With every flag 0 no type matches, and setting only the type's own flag is enough.
        int flag = type == 4 ? 2 : type == 2 ? 3 : type == 1 ? 4 : type == 8 ? 5 : 6;
        r.ParamByteCodes[flag] = '1';
        EXPECT_TRUE(EventMatches(r, e)) << type;
    }
    // Only the part after the last backslash names the target computer.
    EXPECT_EQ(EventLogTarget("\\\\dom\\pc"), "pc");
    EXPECT_EQ(EventLogTarget("pc"), "pc");
}

TEST(EventLog, JournalFields) {
    journal::RawFields raw;
    raw.comm = "cron";
    raw.eventId = "16777217"; // 2^24 + 1
    raw.priority = "3";
    raw.facility = "4";
    raw.message = "hello";
    raw.uid = "0";
    // The command stands in for a missing identifier, an id above range keeps only its low bits so
    // 2^24 + 1 becomes 1, priority 3 is an error, facility 4 is auth and uid 0 is root.
    auto e = journal::ToEvent(raw);
    EXPECT_EQ(e.source, "cron");
    EXPECT_EQ(e.eventId, 1u);
    EXPECT_EQ(e.eventType, journal::kTypeError);
    EXPECT_EQ(e.category, "auth");
    EXPECT_EQ(e.user, "root");
    raw.syslogIdentifier = "CROND";
    raw.eventId = "0x10";
    raw.priority = "4";
    raw.facility = "23";
    raw.uid = "4000000";
    // The identifier wins over the command, a hex id is not parsed and gives 0, priority 4 is a
    // warning, facility 23 is local7, and a uid with no name stays numeric.
    e = journal::ToEvent(raw);
    EXPECT_EQ(e.source, "CROND");
    EXPECT_EQ(e.eventId, 0u);
    EXPECT_EQ(e.eventType, journal::kTypeWarning);
    EXPECT_EQ(e.category, "local7");
    EXPECT_EQ(e.user, "4000000");
    raw = {};
    // With no fields the event is information with no category or description and an empty user.
    e = journal::ToEvent(raw);
    EXPECT_EQ(e.eventType, journal::kTypeInformation);
    EXPECT_FALSE(e.category);
    EXPECT_FALSE(e.description);
    EXPECT_EQ(e.user, "");
    raw.transport = "audit";
    raw.priority = "6";
    raw.message = "op=login res=success";
    // On the audit transport the message's res value decides success or failure; facility 24 lies
    // past the named syslog facilities and gives no category.
    EXPECT_EQ(journal::ToEvent(raw).eventType, journal::kTypeAuditSuccess);
    raw.message = "op=login res=failed";
    EXPECT_EQ(journal::ToEvent(raw).eventType, journal::kTypeAuditFailure);
    raw.facility = "24";
    EXPECT_FALSE(journal::ToEvent(raw).category);
}

TEST(FileExistence, PatternSearch) {
    const std::string longLine = std::string(4090, 'a') + "NEEDLE";
    // Pattern and lines are compared without case, one line at a time: an empty pattern or one
    // holding a newline never matches, a pattern is cut to its first 511 characters, and a match
    // crossing the edge of the search's internal chunk is missed while one inside the first chunk
    // is found.
    struct {
        const char* name;
        std::string pattern, text;
        bool found;
    } cases[] = {
        {"lower-cased both", "Error 42", "x\nan ERROR 42 here\n", true},
        {"not there", "error 43", "an error 42\n", false},
        {"empty never", "", "anything\n", false},
        {"across lines never", "a\nb", "a\nb\n", false},
        {"pattern cut at 511", std::string(511, 'p') + "zzz", std::string(511, 'p') + "\n", true},
        {"chunk splits a long line", "needle", longLine, false},
        {"inside the first chunk", "needle", std::string(4000, 'a') + "NEEDLE", true},
        {"last line without newline", "tail", "one\ntail", true},
    };
    for (const auto& c : cases) {
        PatternSearch s(c.pattern);
        // Fed in small pieces: a line split between reads is still one line.
        bool found = false;
        // Feeding stops at the first hit; Finish then checks a last line without newline, and a
        // hit already seen is kept.
        for (size_t i = 0; i < c.text.size() && !found; i += 7)
            found = s.Feed(std::string_view(c.text).substr(i, 7));
        found = s.Finish() || found;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(FileExistence, Wildcards) {
    // Only * and ? are special: brackets and backslashes are literal, * also matches names
    // starting with a dot, and fold decides whether case is ignored.
    struct {
        const char* pattern;
        const char* name;
        bool fold;
        bool match;
    } cases[] = {
        {"*.log", "app.log", false, true}, {"*.log", "APP.LOG", false, false},
        {"*.log", "APP.LOG", true, true},  {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},       {"[1]", "[1]", false, true},
        {"[1]", "1", false, false},        {"*[1]*", "x[1]y", true, true},
        {"a\\b", "a\\b", false, true},     {"*", ".hidden", false, true},
        {"%#;*", "%#;file", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name, c.fold), c.match) << c.pattern << " " << c.name;
}

TEST_F(ShareTable, LocalFiles) {
    const std::string root = dir_.path();
    test::writeFile(dir_ / "b.log", "second\n");
    test::writeFile(dir_ / "A.log", "Status: OK\n");
    test::writeFile(dir_ / "c.LOG", "other\n");
    test::writeFile(dir_ / "[1]", "bracket\n");
    std::filesystem::create_directories(dir_ / "sub");
    // Names are compared with case, so a.log does not exist; a wildcard takes the first match in
    // name order, A.log before b.log, and searches only that file; code 01 demands the pattern,
    // which an empty one never meets; s* matches only the sub directory, which gives no match for
    // x; '..' may not leave the share, and relative, bad-server and empty paths do not exist.
    struct {
        std::string param1;
        const char* codes;
        const char* pattern;
        int32_t code;
        const char* text;
    } cases[] = {
        {"\\\\localhost\\data\\A.log", "00", "", StatusSuccess, "File exists"},
        {root + "/A.log", "00", "", StatusSuccess, "File exists"},
        {"\\\\localhost\\data\\a.log", "00", "", StatusError, "File does not exist"},
        {"\\\\localhost\\data\\*.log", "01", "status: ok", StatusSuccess,
         "File exists, pattern matched"},
        // A.log is first in name order; b.log holds "second".
        {"\\\\localhost\\data\\*.log", "01", "second", StatusError,
         "File exists, but pattern not matched"},
        {"\\\\localhost\\data\\?.LOG", "00", "", StatusSuccess, "File exists"},
        {"\\\\localhost\\data\\*.txt", "00", "", StatusError, "File does not exist"},
        {"\\\\localhost\\data\\A.log", "01", "", StatusError,
         "File exists, but pattern not matched"},
        {"\\\\localhost\\data\\[1]", "01", "BRACKET", StatusSuccess,
         "File exists, pattern matched"},
        {"\\\\localhost\\data\\..\\x", "00", "", StatusError, "File does not exist"},
        {"\\\\localhost\\data\\sub\\..\\A.log", "00", "", StatusSuccess, "File exists"},
        {"\\\\localhost\\nosuchshare\\A.log", "00", "", StatusError, "File does not exist"},
        {"\\\\localhost\\data\\s*", "01", "x", StatusError, "File exists, but pattern not matched"},
        {"relative\\path", "00", "", StatusError, "File does not exist"},
        {"\\\\bad;server\\share\\f", "00", "", StatusError, "File does not exist"},
        {"", "00", "", StatusError, "File does not exist"},
    };
    for (const auto& c : cases) {
        ConfigNode r;
        r.Type = MonitorFileExistence;
        r.Param[0] = c.param1;
        r.Param[1] = c.pattern;
        r.ParamByteCodes = c.codes;
        Win32Env env;
        CheckOutcome out;
        CheckFile(r, env, out);
        EXPECT_EQ(out.code, c.code) << c.param1;
        EXPECT_EQ(out.text, c.text) << c.param1;
    }
}

} // namespace
} // namespace wdl

namespace wdl {
namespace {

// An EnumServicesStatusW reply: 36-byte entries, then UTF-16LE strings.
std::vector<uint8_t> EnumReply(const std::vector<std::pair<std::u16string, std::u16string>>& s) {
    // Each 36-byte entry holds little-endian offsets of its name (at 0) and display name (at 4);
    // the strings follow the entry table, each NUL-terminated, so every offset is even and inside
    // the buffer.
    std::vector<uint8_t> buf(s.size() * 36, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            buf[at + i] = uint8_t(v >> (8 * i));
    };
    auto add = [&](const std::u16string& text) {
        uint32_t at = uint32_t(buf.size());
        for (char16_t c : text) {
            buf.push_back(uint8_t(c));
            buf.push_back(uint8_t(c >> 8));
        }
        buf.push_back(0);
        buf.push_back(0);
        return at;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        put32(i * 36, add(s[i].first));
        put32(i * 36 + 4, add(s[i].second));
        put32(i * 36 + 12, 4);
    }
    return buf;
}

// Callback for each parsed entry: appends name=display to the vector passed as ctx and returns 1.
int Collect(void* ctx, const char* name, const char* display) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(name) + "=" + display);
    return 1;
}

TEST(Svcctl, EnumerationRepliesAndHostileOnes) {
    // The second entry has a non-ASCII letter and a character outside the BMP, which must come
    // back as UTF-8.
    auto good = EnumReply({{u"Spooler", u"Print Spooler"}, {u"W\u00e4chter", u"\U0001F600"}});
    std::vector<std::string> got;
    ASSERT_EQ(wdl_svcctl_parse_enum(good.data(), good.size(), 2, Collect, &got), 0);
    EXPECT_EQ(got, (std::vector<std::string>{"Spooler=Print Spooler", "W\xc3\xa4"
                                                                      "chter=\xf0\x9f\x98\x80"}));
    // Each hostile buffer must be refused with -1: a count larger than the table, a name offset
    // set beyond the end or made odd, a last string cut before its terminator, and an empty
    // buffer.
    struct {
        const char* name;
        std::vector<uint8_t> buffer;
        uint32_t count;
    } bad[] = {
        {"more entries than the buffer holds", good, 1000},
        {"offset past the end",
         [&] {
             auto b = good;
             b[0] = 0xff;
             b[1] = 0xff;
             return b;
         }(),
         2},
        {"odd offset",
         [&] {
             auto b = good;
             b[0] |= 1;
             return b;
         }(),
         2},
        {"string without its end",
         [&] {
             auto b = good;
             b.resize(b.size() - 2);
             return b;
         }(),
         2},
        {"empty", {}, 1},
    };
    for (const auto& c : bad) {
        std::vector<std::string> none;
        EXPECT_EQ(wdl_svcctl_parse_enum(c.buffer.data(), c.buffer.size(), c.count, Collect, &none),
                  -1)
            << c.name;
    }
}

} // namespace
} // namespace wdl
