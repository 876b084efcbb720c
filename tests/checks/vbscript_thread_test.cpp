// The VBScript check threads: loading their copy of the script host (on
// stand-ins built by the tests, see scriptel_stub.cpp), the waits around it,
// what an item's parameters become, the temporary directory, and then the
// real copies running real scripts.
#include "config/monitor_types.h"
#include "service/checks/check_pool.h"
#include "service/checks/thread_check_vbscript.h"
#include "tests/support/check_thread_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace wdl {
namespace {

using test::Collector;
using test::RoundTrip;
using test::StoreRoot;
namespace fs = std::filesystem;

std::string StubDir(const std::string& variant) {
    // Each variant directory holds its own libscriptla.so, built to produce one success or one
    // failure case.
    return std::string(WDL_SCRIPTEL_STUB_DIR) + "/" + variant;
}

// Adds lines to the registry file the StoreRoot made (its last section is
// the service's key, so values appended there belong to it).
void AppendRegistry(const std::string& text) {
    // WDL_REGISTRY names the file StoreRoot wrote. Opening it in append mode keeps the existing
    // sections.
    std::ofstream(getenv("WDL_REGISTRY"), std::ios::app) << text;
}

// Builds a VBScript item with no server. Param[0] is the file, Param[1] the function, and Param[2]
// onward hold the arguments; any beyond five are dropped.
std::unique_ptr<ConfigNode> Script(const std::string& file, const std::string& function,
                                   std::vector<std::string> args = {}) {
    auto n = test::Item(500, MonitorVbScript);
    n->ParamServer.clear();
    n->Param = {};
    n->Param[0] = file;
    n->Param[1] = function;
    for (size_t i = 0; i < args.size() && i < 5; ++i)
        n->Param[2 + i] = args[i];
    return n;
}

std::string RootOf(const CThreadCheck& thread) {
    return thread.Store()->root;
}

TEST(VbScriptThread, CopiesThatCannotServe) {
    StoreRoot root;
    test::TempDir empty("wdlnocopy");
    // Each directory fails at a different step: the directory itself, the copy, the Run export,
    // the version export, a version of only two numbers, and an engine older than 5.5. Each step
    // has its own fixed text.
    struct Case {
        const char* name;
        std::string dir;
        std::string text;
    } cases[] = {
        {"program directory unreadable", empty / "gone", kVbSystemDirectoryText},
        {"copy missing", empty.path(), kVbLoadFailedText},
        {"no Run export", StubDir("norun"), kVbLoadFailedText},
        {"no version export", StubDir("noversion"),
         "Internal error: unable to retrieve versioninfo of " + StubDir("noversion") +
             "/libscriptla.so"},
        {"version of two numbers", StubDir("short"),
         "Internal error: unable to retrieve versioninfo of " + StubDir("short") +
             "/libscriptla.so"},
        {"engine older than 5.5", StubDir("old"), kVbOldEngineText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mock clock per case, so elapsed time counts only this thread's waits.
        test::MockClock clock;
        test::ScopedClock useClock(clock);
        Collector owner;
        CThreadCheckVbScript thread(&owner, 0, c.dir);
        const uint64_t start = clock.tickMs();
        ASSERT_EQ(thread.Start(), 1);
        // The script path is never used, because loading fails before any script is opened.
        ConfigNode back = RoundTrip(thread, owner, Script("/nowhere/x.vbs", "Echo"));
        EXPECT_EQ(back.run.outcomeCode, StatusUnknown);
        EXPECT_EQ(back.run.outcomeText, c.text);
        // The worker's start delay, then only the pause before loading:
        // nothing was initialised, so stopping does not wait either.
        EXPECT_EQ(clock.tickMs() - start, kThreadStartDelayMs + 500u);
        thread.Stop();
        EXPECT_TRUE(thread.EndThread());
        EXPECT_EQ(clock.tickMs() - start, kThreadStartDelayMs + 500u);
    }
}

TEST(VbScriptThread, LoadsRunsAndUnloadsItsCopy) {
    StoreRoot root;
    test::TempDir scripts("wdlshare");
    // Registers a share named Scripts that maps to the temporary directory, for the UNC cases
    // below.
    AppendRegistry("[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\Shares]\r\nScripts=" +
                   scripts.path() + "\r\n");
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    Collector owner;
    const std::string copy = StubDir("good") + "/libscriptla.so";
    // Reads the stub's own counters through a second handle. RTLD_NOLOAD returns only an already
    // loaded copy, so the assertion fails if the thread has not loaded it.
    auto counts = [&](int& inits, int& shutdowns) {
        void* h = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        inits = reinterpret_cast<int (*)()>(::dlsym(h, "StubInitialiseCount"))();
        shutdowns = reinterpret_cast<int (*)()>(::dlsym(h, "StubShutdownCount"))();
        ::dlclose(h);
    };

    auto thread = std::make_unique<CThreadCheckVbScript>(&owner, 0, StubDir("good"));
    const std::string temp = thread->TempDirectory();
    EXPECT_EQ(fs::path(temp), fs::path(RootOf(*thread)) / "server/temp");
    uint64_t start = clock.tickMs();
    ASSERT_EQ(thread->Start(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return thread->IsInitialised(); }, std::chrono::seconds(10)));
    // The worker's start delay, 500 ms before loading, 500 ms after Initialise.
    EXPECT_EQ(clock.tickMs() - start, kThreadStartDelayMs + 1000u);
    int inits = 0, shutdowns = 0;
    counts(inits, shutdowns);
    // The counters persist for the whole process, so later checks compare differences. initsBefore
    // excludes the Initialise just done.
    const int initsBefore = inits - 1, shutdownsBefore = shutdowns;

    struct Case {
        const char* name;
        std::unique_ptr<ConfigNode> item;
        int32_t code;
        std::string text;
    };
    // As the expectations show, Echo's text is the file, its five arguments and the temp directory
    // joined by |. Code's first argument picks the outcome: 0 gives error, 1 success, and 4 and 99
    // unknown. A UNC path on this computer resolves through the registered share, whatever the
    // case of the share name. Paths leaving the share or naming an invalid host are refused.
    Case cases[] = {
        {"every parameter reaches Run as written",
         Script("/srv/x.vbs", "Echo", {"\"a b\"", "2", "", "x", ""}), StatusSuccess,
         "/srv/x.vbs|\"a b\"|2||x||" + temp},
        {"False", Script("/s.vbs", "Code", {"0", "disk full"}), StatusError, "disk full"},
        {"True", Script("/s.vbs", "Code", {"1", "fine"}), StatusSuccess, "fine"},
        {"script error", Script("/s.vbs", "Code", {"4", "Function F: Line 1"}), StatusUnknown,
         "Function F: Line 1"},
        {"nothing run", Script("/s.vbs", "Code", {"99", "Unknown error"}), StatusUnknown,
         "Unknown error"},
        {"text cut before a split character", Script("/s.vbs", "Long"), StatusError,
         std::string(254, 'a')},
        {"UNC path of this computer", Script("\\\\localhost\\Scripts\\mon\\x.vbs", "Echo"),
         StatusSuccess, scripts.path() + "/mon/x.vbs|||||" + "|" + temp},
        {"UNC path with forward slashes", Script("//127.0.0.1/scripts/x.vbs", "Echo"),
         StatusSuccess, scripts.path() + "/x.vbs||||||" + temp},
        {"unknown share", Script("\\\\localhost\\nope\\x.vbs", "Echo"), StatusUnknown,
         "Unable to open script file"},
        {"UNC path leaving its share", Script("\\\\.\\Scripts\\..\\..\\etc\\passwd", "Echo"),
         StatusUnknown, "Unable to open script file"},
        {"server name that is no host", Script("\\\\a@b\\s\\x.vbs", "Echo"), StatusUnknown,
         "Unable to open script file"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigNode back = RoundTrip(*thread, owner, std::move(c.item));
        EXPECT_EQ(back.run.outcomeCode, c.code);
        EXPECT_EQ(back.run.outcomeText, c.text);
    }

    // The clock is reset so only the stop sequence is timed.
    start = clock.tickMs();
    thread->Stop();
    EXPECT_TRUE(thread->EndThread());
    EXPECT_FALSE(thread->IsInitialised());
    // 500 ms on each side of Shutdown.
    EXPECT_EQ(clock.tickMs() - start, 1000u);
    // NODELETE: the closed copy stays mapped, so its counters can be read.
    counts(inits, shutdowns);
    EXPECT_EQ(inits - initsBefore, 1);
    EXPECT_EQ(shutdowns - shutdownsBefore, 1);
}

TEST(VbScriptThread, TemporaryDirectory) {
    StoreRoot root;
    Collector owner;
    std::string temp;
    {
        // The constructor alone creates the temporary directory. No Start is needed.
        CThreadCheckVbScript first(&owner, 1, StubDir("good"));
        temp = first.TempDirectory();
        struct stat st {};
        ASSERT_EQ(::stat(temp.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Group members may use the directory, and others get no access.
        EXPECT_EQ(st.st_mode & 0777, 0770u);
    }
    // A leftover result file and a script copy. Only the result file should be swept.
    test::writeFile(temp + "/0000AAAA00001111.LOG", "TRUE\n");
    test::writeFile(temp + "/Sample.vbs", "' a copy\n");
    {
        // Only thread 000 sweeps leftover result files.
        CThreadCheckVbScript other(&owner, 3, StubDir("good"));
        EXPECT_TRUE(fs::exists(temp + "/0000AAAA00001111.LOG"));
    }
    // Thread 0's constructor deletes the .LOG but leaves the other file in place.
    CThreadCheckVbScript zero(&owner, 0, StubDir("good"));
    EXPECT_FALSE(fs::exists(temp + "/0000AAAA00001111.LOG"));
    EXPECT_TRUE(fs::exists(temp + "/Sample.vbs"));
}

TEST(VbScriptThread, ThePoolBuildsVbScriptThreads) {
    StoreRoot root;
    Collector owner;
    auto thread = MakeCheckThread(CheckPool::VBScript, 7, &owner);
    auto* vbs = dynamic_cast<CThreadCheckVbScript*>(thread.get());
    ASSERT_NE(vbs, nullptr);
    // The name carries the index padded to three digits.
    EXPECT_EQ(vbs->Name(), "CThreadCheckVbScript007");
    EXPECT_EQ(CThreadCheckVbScript::CopyName(7), "libscriptlh.so");
}

// The real copies of the build, with real scripts.
class RealCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        if (test::binDir().empty()) GTEST_SKIP() << "WDL_BIN_DIR is not set";
        // These lines land under the service key. A 2-second limit lets the endless-loop case end
        // quickly.
        AppendRegistry("ScriptTimeLimit=2\r\n");
        test::writeFile(dir_ / "mon.vbs", "Function Up()\r\n  Up = True\r\nEnd Function\r\n"
                                          "Function Down(disk)\r\n"
                                          "  EXPLANATION = \"Disk \" & disk & \" is full\"\r\n"
                                          "  Down = False\r\nEnd Function\r\n"
                                          "Function Forever()\r\n  Do\r\n  Loop\r\n"
                                          "End Function\r\n");
    }
    StoreRoot root_;
    test::TempDir dir_{"wdlvbsreal"};
    Collector owner_;
};

TEST_F(RealCopies, VerdictsErrorsAndTheTimeLimit) {
    // Snapshot of the program directory, compared after the runs.
    std::set<std::string> programFiles;
    for (const auto& e : fs::directory_iterator(test::binDir()))
        programFiles.insert(e.path().filename());

    CThreadCheckVbScript thread(&owner_, 2, test::binDir());
    ASSERT_EQ(thread.Start(), 1);
    // After the time limit stops the endless loop, the last case checks that the same thread runs
    // scripts again.
    struct Case {
        const char* name;
        std::unique_ptr<ConfigNode> item;
        int32_t code;
        std::string text;
    } cases[] = {
        {"False with an explanation", Script(dir_ / "mon.vbs", "Down", {"\"sdb\""}), StatusError,
         "Disk sdb is full"},
        {"True", Script(dir_ / "mon.vbs", "Up"), StatusSuccess, "Function Up returned TRUE"},
        {"missing script", Script(dir_ / "none.vbs", "Up"), StatusUnknown,
         "Unable to open script file"},
        {"endless loop", Script(dir_ / "mon.vbs", "Forever"), StatusUnknown,
         "Function Forever: Script stopped: it ran longer than the limit of 2 seconds"},
        {"the thread is free again", Script(dir_ / "mon.vbs", "Up"), StatusSuccess,
         "Function Up returned TRUE"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigNode back = RoundTrip(thread, owner_, std::move(c.item));
        EXPECT_EQ(back.run.outcomeCode, c.code);
        EXPECT_EQ(back.run.outcomeText, c.text);
    }
    // Scripts write into the temporary directory only.
    std::set<std::string> after;
    for (const auto& e : fs::directory_iterator(test::binDir()))
        after.insert(e.path().filename());
    // Any file left in the program directory would make the sets differ.
    EXPECT_EQ(after, programFiles);
    thread.Stop();
}

// How often the code of a library of the program directory is mapped.
int MappedCopies(const std::string& file) {
    // The leading space keeps a longer file name ending in the same text from matching. Only
    // executable (r-xp) mappings whose line ends in that path are counted.
    const std::string path = " " + test::binDir() + "/" + file;
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find(" r-xp ") != std::string::npos && line.size() > path.size() &&
            line.compare(line.size() - path.size(), std::string::npos, path) == 0)
            ++n;
    return n;
}

TEST_F(RealCopies, EachThreadMapsItsOwnCopyOnce) {
    std::vector<std::unique_ptr<CThreadCheckVbScript>> threads;
    for (int i = 0; i < 8; ++i) {
        // Indexes 0 to 7 give eight threads, each with the copy CopyName(i) names.
        threads.push_back(std::make_unique<CThreadCheckVbScript>(&owner_, i, test::binDir()));
        ASSERT_EQ(threads.back()->Start(), 1);
    }
    for (auto& t : threads)
        ASSERT_TRUE(test::waitUntil([&] { return t->IsInitialised(); }, std::chrono::seconds(30)));
    // A new thread finds its copy still mapped and maps nothing new.
    threads[0]->Stop();
    ASSERT_TRUE(threads[0]->EndThread());
    // Replaces thread 0 after it has ended. Its copy stays mapped, so the new thread reuses that
    // mapping.
    threads[0] = std::make_unique<CThreadCheckVbScript>(&owner_, 0, test::binDir());
    ASSERT_EQ(threads[0]->Start(), 1);
    ASSERT_TRUE(
        test::waitUntil([&] { return threads[0]->IsInitialised(); }, std::chrono::seconds(30)));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(MappedCopies(CThreadCheckVbScript::CopyName(i)), 1) << i;
    // No thread maps libscriptel.so itself, only the per-thread copies.
    EXPECT_EQ(MappedCopies("libscriptel.so"), 0);
    for (auto& t : threads)
        t->Stop();
}

TEST(VbScriptProgram, ServiceIsNotLinkedToTheCopies) {
    if (test::binDir().empty() || test::findProgram("readelf").empty())
        GTEST_SKIP() << "needs WDL_BIN_DIR and readelf";
    test::TempDir dir("wdlreadelf");
    const std::string out = dir / "dynamic.txt";
    ASSERT_EQ(std::system(("readelf -d '" + test::binDir() + "/wdlsrvc' > '" + out + "'").c_str()),
              0);
    std::string dynamic = test::readFile(out);
    // Requiring some NEEDED entry keeps an empty or failed dump from passing. No needed library
    // may contain libscriptl, because the copies are loaded only at run time.
    EXPECT_NE(dynamic.find("NEEDED"), std::string::npos);
    EXPECT_EQ(dynamic.find("libscriptl"), std::string::npos);
}

} // namespace
} // namespace wdl
