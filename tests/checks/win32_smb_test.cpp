// Disk Space, File Existence, Service and the logon step against a real
// smbd on 127.0.0.2:445 in the test's own network namespace.
//
// The C$ share reports whatever SetDfree says through a dfree command that
// also logs each call: a refused logon must not reach the share at all.
#include "config/monitor_types.h"
#include "platform/smb_client.h"
#include "service/checks/check_disk.h"
#include "service/checks/check_file.h"
#include "service/checks/check_service.h"
#include "service/checks/thread_check_win32.h"
#include "service/checks/win32_logon.h"
#include "tests/checks/samba_server.h"
#include "tests/support/check_thread_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServer = test::kSambaAddress;
constexpr const char* kPassword = test::kSambaPassword;

// The test process moves into its own network namespace before any thread
// starts; smbd runs there for the whole run.
class SmbEnvironment : public ::testing::Environment {
  public:
    // Runs once before the first test. If the namespace cannot be entered, only a reason is kept
    // and every test skips. If smbd is installed but fails to start, failed_ is set and every test
    // fails. Only when the share directory has been filled is ready_ set.
    void SetUp() override {
        std::string reason;
        if (!test::EnterPrivateNetwork(reason)) {
            reason_ = reason;
            return;
        }
        server_ = std::make_unique<test::SambaServer>();
        if (!server_->Start()) {
            reason_ = server_->Reason();
            // A missing samba installation is a skip, not a failure, so failed_ is set only when
            // Missing() is false.
            failed_ = !server_->Missing();
            return;
        }
        // The files share gets names in mixed letter case (A-app.log, b-app.LOG) to test name
        // order and case-insensitive matching. A name with percent, hash, semicolon and spaces
        // tests paths holding special characters.
        const std::string d = server_->Dir();
        for (const char* sub : {"files/Logs", "files/odd"})
            std::filesystem::create_directories(d + "/" + sub);
        test::writeFile(d + "/files/Logs/b-app.LOG", "second file: STATUS OK\n");
        test::writeFile(d + "/files/Logs/A-app.log", "first file: all fine\n");
        test::writeFile(d + "/files/Logs/c-app.txt", "STATUS OK\n");
        test::writeFile(d + "/files/odd/100% #1; final.txt", "percent hash semicolon\n");
        ready_ = true;
    }
    // Dir, DfreeCalls and SetDfree dereference server_. They are called only from tests that
    // passed Smb::SetUp, where server_ exists and has started.
    void TearDown() override { server_.reset(); }

    static bool Ready() { return ready_; }
    static bool Failed() { return failed_; }
    static const std::string& Reason() { return reason_; }
    static std::string Dir() { return server_->Dir(); }
    static int DfreeCalls() { return server_->DfreeCalls(); }
    static void SetDfree(uint64_t totalMb, uint64_t freeMb) { server_->SetDfree(totalMb, freeMb); }

  private:
    // Static so the static accessors reach the single environment's state without holding a
    // pointer to the instance.
    static inline std::unique_ptr<test::SambaServer> server_;
    static inline bool ready_ = false;
    static inline bool failed_ = false;
    static inline std::string reason_;
};

// Registered during static initialisation; gtest owns the object and calls SetUp before the first
// test and TearDown after the last.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SmbEnvironment);

class Smb : public ::testing::Test {
  protected:
    // The failure check comes before the skip, so a server that is installed but broken reports as
    // a failure rather than being silently skipped.
    void SetUp() override {
        // Without root or samba there is nothing to test against; a server
        // that is there but does not start is a failure.
        ASSERT_FALSE(SmbEnvironment::Failed()) << SmbEnvironment::Reason();
        if (!SmbEnvironment::Ready()) GTEST_SKIP() << SmbEnvironment::Reason();
    }
    // Always logs in as root; login=false clears ParamIsLogin for an anonymous logon but still
    // stores the password. Callers fill Param and ParamByteCodes afterwards.
    static ConfigNode Item(int32_t type, const std::string& server, bool login,
                           const std::string& password = kPassword) {
        ConfigNode r;
        r.Type = type;
        r.ParamServer = server;
        r.ParamIsLogin = login ? 1 : 0;
        r.ParamLogin = "root";
        r.ParamPassword = password;
        return r;
    }
    // The logon step, then the check, as the thread runs them.
    static CheckOutcome Run(const ConfigNode& r) {
        Win32Env env;
        CheckOutcome out;
        // A refused logon returns with the text RemoteLogon wrote and never calls the check, which
        // is why the share's dfree count must stay unchanged in that case.
        if (!RemoteLogon(r, env, out)) return out;
        // Every type other than disk space goes to CheckFile; the Service check is driven
        // separately in its own test.
        if (r.Type == MonitorDiskSpace)
            CheckDisk(r, env, out);
        else
            CheckFile(r, env, out);
        return out;
    }
};

TEST_F(Smb, DiskSpaceOfAShare) {
    struct {
        const char* name;
        const char* codes;
        const char* limit;
        bool login;
        const char* password;
        bool reachesShare;
        int32_t code;
        const char* text;
    } cases[] = {
        {"free equal", "CF", "1024", true, kPassword, true, StatusSuccess,
         "Enough free space on drive 'C' (current space: 1024 MB, minimum: 1024 MB)"},
        {"free one short", "CF", "1025", true, kPassword, true, StatusError,
         "Not enough free space on drive 'C' (current space: 1024 MB, minimum: 1025 MB)"},
        {"used equal", "CU", "1024", true, kPassword, true, StatusSuccess,
         "Used space is OK on drive 'C' (current space: 1024 MB, limit: 1024 MB)"},
        {"used over", "cU", "1023", true, kPassword, true, StatusError,
         "Used space exceeded on drive 'c' (current space: 1024 MB, limit: 1023 MB)"},
        {"anonymous", "CF", "1", false, "", true, StatusSuccess,
         "Enough free space on drive 'C' (current space: 1024 MB, minimum: 1 MB)"},
        {"wrong password", "CF", "1", true, "wrong", false, StatusUnknown,
         "Logon failure using account 'root'."},
        {"missing share", "DF", "1", true, kPassword, false, StatusUnknown,
         "Unable to retrieve space for disk \\\\127.0.0.2\\D$"},
        {"negative limit", "CF", "-5", true, kPassword, true, StatusUnknown,
         "Disk limit not defined properly: -5"},
    };
    // Total 2048 MB with 1024 MB free gives both free and used equal to 1024. So "free equal" with
    // limit 1024 passes, limit 1025 fails, and "used over" with limit 1023 fails. The drive letter
    // is echoed in the text exactly as given in codes.
    SmbEnvironment::SetDfree(2048, 1024);
    for (const auto& c : cases) {
        auto r = Item(MonitorDiskSpace, kServer, c.login, c.password);
        r.ParamByteCodes = c.codes;
        r.Param[0] = c.limit;
        // Comparing the dfree count before and after shows whether the check reached the share. A
        // wrong password and the absent D$ share must leave it unchanged.
        int before = SmbEnvironment::DfreeCalls();
        auto out = Run(r);
        EXPECT_EQ(out.code, c.code) << c.name;
        EXPECT_EQ(out.text, c.text) << c.name;
        EXPECT_EQ(SmbEnvironment::DfreeCalls() > before, c.reachesShare) << c.name;
        // Whatever the outcome, the password must never appear in the result text.
        EXPECT_EQ(out.text.find(kPassword), std::string::npos);
    }
}

// The server field may be a bare host or a UNC path. A known share or a path below it logs on; an
// unknown share, a wrong password or extra text after the host does not.
TEST_F(Smb, LogonProbes) {
    struct {
        const char* server;
        const char* password;
        bool ok;
    } cases[] = {
        {"127.0.0.2", kPassword, true},
        {"\\\\127.0.0.2\\files", kPassword, true},
        {"\\\\127.0.0.2\\files\\Logs\\x", kPassword, true},
        {"\\\\127.0.0.2\\nosuch", kPassword, false},
        {"127.0.0.2", "wrong", false},
        {"127.0.0.2@evil", kPassword, false},
    };
    for (const auto& c : cases) {
        auto r = Item(MonitorFileExistence, c.server, true, c.password);
        Win32Env env;
        CheckOutcome out;
        EXPECT_EQ(RemoteLogon(r, env, out), c.ok) << c.server;
        // env.session must be set exactly when RemoteLogon reports success, so a failed logon
        // leaves no open session behind.
        EXPECT_EQ(bool(env.session), c.ok) << c.server;
    }
}

TEST_F(Smb, FilesOnAShare) {
    struct {
        const char* path;
        const char* codes;
        const char* pattern;
        bool login;
        int32_t code;
        const char* text;
    } cases[] = {
        {"\\\\127.0.0.2\\files\\Logs\\A-app.log", "00", "", true, StatusSuccess, "File exists"},
        {"//127.0.0.2/FILES/logs/a-APP.LOG", "00", "", false, StatusSuccess, "File exists"},
        {"\\\\127.0.0.2\\files\\Logs\\none.log", "00", "", true, StatusError,
         "File does not exist"},
        // Mixed case: both *.log names match; A-app.log comes first in name
        // order and does not hold the pattern that b-app.LOG holds.
        {"\\\\127.0.0.2\\files\\Logs\\*.LoG", "01", "all FINE", true, StatusSuccess,
         "File exists, pattern matched"},
        {"\\\\127.0.0.2\\files\\Logs\\*.log", "01", "status ok", true, StatusError,
         "File exists, but pattern not matched"},
        {"\\\\127.0.0.2\\files\\Logs\\?-app.txt", "01", "status ok", false, StatusSuccess,
         "File exists, pattern matched"},
        {"\\\\127.0.0.2\\files\\Logs\\*.csv", "00", "", true, StatusError, "File does not exist"},
        {"\\\\127.0.0.2\\files\\odd\\100% #1; final.txt", "01", "HASH", true, StatusSuccess,
         "File exists, pattern matched"},
        {"\\\\127.0.0.2\\files\\odd\\*#1;*", "01", "semicolon", false, StatusSuccess,
         "File exists, pattern matched"},
        {"\\\\127.0.0.2\\files\\..\\C$\\x", "00", "", true, StatusError, "File does not exist"},
        {"\\\\127.0.0.2\\nosuch\\x", "00", "", false, StatusError, "File does not exist"},
    };
    // Codes "00" test existence only and "01" also search the content for the pattern, ignoring
    // case. The "//" form with other letter case still finds A-app.log. A ".." step must not leave
    // the files share, and an unknown share reports a missing file, not an unknown status.
    for (const auto& c : cases) {
        // Cases with login false run anonymously and still expect the files to be readable.
        auto r = Item(MonitorFileExistence, kServer, c.login);
        r.Param[0] = c.path;
        r.Param[1] = c.pattern;
        r.ParamByteCodes = c.codes;
        auto out = Run(r);
        EXPECT_EQ(out.code, c.code) << c.path;
        EXPECT_EQ(out.text, c.text) << c.path;
    }
}

// The Service check over svcctl: smbd serves only its built-in services
// (Spooler, WINS). A plain account may connect, enumerate and query.
TEST_F(Smb, ServicesOfAnotherComputer) {
    // The mock clock is installed for the whole test, so any timing in the service code reads
    // mocked time.
    test::MockClock clock;
    test::ScopedClock scoped(clock);
    // One cache serves all four cases, so names resolved in an earlier case can be reused by later
    // ones.
    ServiceNameCache cache;
    struct {
        const char* name;
        const char* login;
        const char* password;
        int32_t code;
        const char* text;
    } cases[] = {
        {"print spooler", "root", kPassword, StatusSuccess, "print spooler service is running"},
        {"SPOOLER", "nobody", kPassword, StatusSuccess, "SPOOLER service is running"},
        {"NoSuchService", "root", kPassword, StatusUnknown, "Service not found: 'NoSuchService'"},
        {"print spooler", "root", "wrong", StatusUnknown, "Logon failure using account 'root'."},
    };
    for (const auto& c : cases) {
        auto r = Item(MonitorService, kServer, true, c.password);
        r.ParamLogin = c.login;
        r.Param[0] = c.name;
        Win32Env env;
        // Uses the same service manager the Win32 thread uses by default, so this matches what the
        // thread would run.
        env.serviceManagers = CThreadCheckWin32::DefaultServiceManager;
        CheckOutcome out;
        // The logon step comes first, as in Run. A refused logon leaves the code and text set by
        // RemoteLogon.
        if (RemoteLogon(r, env, out)) CheckService(r, env, cache, out);
        EXPECT_EQ(out.code, c.code) << c.name << " " << c.login;
        EXPECT_EQ(out.text, c.text) << c.name << " " << c.login;
    }
}

// Eight Win32 threads checking the server at once (shares, files and
// services): libsmbclient and the RPC libraries hold together only because
// every call takes the one lock.
TEST_F(Smb, EightThreadsAtOnce) {
    test::StoreRoot root;
    // The limit below is 3000 MB against 3000 MB free, so every disk item must succeed on the
    // equal boundary.
    SmbEnvironment::SetDfree(4096, 3000);
    test::Collector owner;
    std::vector<std::unique_ptr<CThreadCheckWin32>> threads;
    for (int i = 0; i < 8; ++i) {
        threads.push_back(std::make_unique<CThreadCheckWin32>(&owner, i));
        ASSERT_EQ(threads.back()->Start(), 1);
    }
    // No work is posted until all eight threads report initialised, waiting at most 10 seconds.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (auto& t : threads)
                if (!t->IsInitialised()) return false;
            return true;
        },
        10s));
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 8; ++i) {
            // Ids run 1 to 40 across the five rounds (round*8+i+1), so each result can be traced
            // to one item.
            auto r = std::make_unique<ConfigNode>(round * 8 + i + 1);
            // Odd i (four threads) check files, i = 2 and 6 check the spooler service, and i = 0
            // and 4 check disk space. i % 8 == 0 makes only thread 0 log on, so thread 4 checks
            // the disk anonymously.
            if (i % 2) {
                *r = Item(MonitorFileExistence, kServer, true);
                r->Param[0] = "\\\\127.0.0.2\\files\\Logs\\*.log";
                r->Param[1] = "all fine";
                r->ParamByteCodes = "01";
            } else if (i % 4 == 2) {
                *r = Item(MonitorService, kServer, true);
                r->Param[0] = "Print Spooler";
            } else {
                *r = Item(MonitorDiskSpace, kServer, i % 8 == 0);
                r->ParamByteCodes = "CF";
                r->Param[0] = "3000";
            }
            r->id = round * 8 + i + 1;
            // Each thread is reserved before work is posted to it, and both must succeed.
            ASSERT_TRUE(threads[i]->Reserve());
            ASSERT_EQ(threads[i]->PostWork(std::move(r)), 1);
        }
        // The collector count is cumulative (8, 16, … 40), so each round must finish completely
        // before the next round is posted.
        ASSERT_TRUE(test::waitUntil([&] { return owner.Count() == size_t(8 * (round + 1)); }, 60s));
    }
    // Every one of the 40 collected results must succeed, with the text that belongs to its type.
    for (size_t i = 0; i < owner.Count(); ++i) {
        const ConfigNode n = owner.Take(i);
        EXPECT_EQ(n.run.outcomeCode, StatusSuccess) << n.id << " " << n.run.outcomeText;
        if (n.Type == MonitorDiskSpace)
            EXPECT_EQ(n.run.outcomeText,
                      "Enough free space on drive 'C' (current space: 3000 MB, minimum: 3000 MB)");
        else if (n.Type == MonitorService)
            EXPECT_EQ(n.run.outcomeText, "Print Spooler service is running");
        else
            EXPECT_EQ(n.run.outcomeText, "File exists, pattern matched");
    }
    // Each thread is stopped before the vector destroys it.
    for (auto& t : threads)
        t->Stop();
}

} // namespace
} // namespace wdl
