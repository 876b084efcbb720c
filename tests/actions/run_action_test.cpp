// The program action with real processes: a recording program shows the
// exact arguments, session and descriptors each start gets; the real script
// host runs a script.
#include "service/actions/action_run.h"
#include "tests/actions/action_fixture.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace wdl::test {
namespace {

namespace fs = std::filesystem;

struct ProbeRun {
    pid_t pid = -1;
    std::string session, fds, stdinTarget;
    std::vector<std::string> args;
};

class RunActionTest : public RootFixture {
  protected:
    RunActionTest() : probeEnv_("WDL_RUN_PROBE_DIR", runs_.path()) {
        // A program directory whose script host is the recording program.
        fs::create_symlink(WDL_RUN_PROBE, hostDir_ / "wdlcscript");
        item_.id = 7;
        item_.DisplayName = "web server";
    }

    // Every recorded start once `count` have arrived (a bound only against a
    // hang), in no particular order.
    std::vector<ProbeRun> Runs(size_t count) {
        auto files = [&] {
            std::vector<fs::path> out;
            for (const auto& e : fs::directory_iterator(runs_.path()))
                if (e.path().extension() == ".run") out.push_back(e.path());
            return out;
        };
        waitUntil([&] { return files().size() >= count; }, std::chrono::seconds(10));
        std::vector<ProbeRun> runs;
        for (const fs::path& p : files()) {
            ProbeRun r;
            r.pid = pid_t(std::stol(p.stem().string()));
            std::istringstream in(readFile(p));
            for (std::string line; std::getline(in, line);) {
                const size_t eq = line.find('=');
                const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
                if (key == "session") r.session = value;
                if (key == "fds") r.fds = value;
                if (key == "stdin") r.stdinTarget = value;
                if (key == "arg") r.args.push_back(value);
            }
            runs.push_back(r);
        }
        return runs;
    }

    CActionRun Action() { return CActionRun(*store_, hostDir_.path()); }

    TempDir runs_{"wdlruns"};
    TempDir hostDir_{"wdlhost"};
    ScopedEnv probeEnv_;
    ConfigNode item_;
};

TEST_F(RunActionTest, TagValuesArriveAsSingleLiteralArguments) {
    // Values the shell would act on, and those that end a quoting badly.
    const std::vector<std::string> values = {
        "two words", "say \"hi\"",          "ends in \\", "a;b && c", "$(touch x) `id` | tee",
        "'single'",  "\\\\server\\share\\", "",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        for (const auto& e : fs::directory_iterator(runs_.path()))
            fs::remove(e.path());
        item_.DisplayName = value;
        item_.RunExeOffline = {1, std::string(WDL_RUN_PROBE) + " first <%DISPLAYNAME%> last"};
        Action().Execute(item_, true, false);
        const auto runs = Runs(1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].args, (std::vector<std::string>{"first", value, "last"}));
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(RunActionTest, ChildHasOwnSessionNullStreamsAndOnlyStandardDescriptors) {
    // A descriptor the service holds open without close-on-exec, as a lock
    // file might be.
    const int held = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(held, 3);
    item_.RunExeOffline = {1, std::string(WDL_RUN_PROBE)};
    Action().Execute(item_, true, false);
    const auto runs = Runs(1);
    ::close(held);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].session, "own");
    EXPECT_EQ(runs[0].fds, "0,1,2");
    EXPECT_EQ(runs[0].stdinTarget, "/dev/null");
}

TEST_F(RunActionTest, EventsChooseTheirProgramsAndScripts) {
    struct Case {
        bool failure, recovery;
        std::vector<std::string> expected; // first argument of each start
    };
    const std::vector<Case> cases = {
        {true, false, {"exe-offline", "vbs-offline"}},
        {false, true, {"exe-online", "vbs-online"}},
        {false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.failure) + std::to_string(c.recovery));
        for (const auto& e : fs::directory_iterator(runs_.path()))
            fs::remove(e.path());
        item_.RunExeOffline = {1, std::string(WDL_RUN_PROBE) + " exe-offline"};
        item_.RunVbsOffline = {1, "vbs-offline"};
        item_.RunExeOnline = {1, std::string(WDL_RUN_PROBE) + " exe-online"};
        item_.RunVbsOnline = {1, "vbs-online"};
        Action().Execute(item_, c.failure, c.recovery);
        // A disabled group starts nothing even when it has a text.
        item_.RunVbsOffline.Enabled = item_.RunVbsOnline.Enabled = 0;
        item_.RunExeOffline.Enabled = item_.RunExeOnline.Enabled = 0;
        Action().Execute(item_, c.failure, c.recovery);
        auto runs = Runs(c.expected.size());
        if (c.expected.empty()) sleepMs(200);
        runs = Runs(c.expected.size());
        std::vector<std::string> first;
        for (const ProbeRun& r : runs)
            first.push_back(r.args.empty() ? "" : r.args[0]);
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first, c.expected);
    }
}

TEST_F(RunActionTest, EndedProgramsAreReaped) {
    // Programs and scripts, several at once: none may stay behind as a
    // zombie once it has ended, and the action never waited for one.
    constexpr int kEvents = 8;
    item_.RunExeOffline = {1, std::string(WDL_RUN_PROBE) + " program"};
    item_.RunVbsOffline = {1, "script"};
    CActionRun action = Action();
    for (int i = 0; i < kEvents; ++i)
        action.Execute(item_, true, false);
    const auto runs = Runs(2 * kEvents);
    ASSERT_EQ(runs.size(), size_t(2 * kEvents));
    auto left = [&] {
        std::vector<std::string> out;
        for (const ChildState& c : childrenOf(::getpid()))
            for (const ProbeRun& r : runs)
                if (r.pid == c.pid) out.push_back(std::to_string(c.pid) + " " + c.state);
        return out;
    };
    // Each has recorded its start; it ends right after, and is reaped then
    // (the bound only catches one that never is).
    waitUntil([&] { return left().empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(left(), std::vector<std::string>{});
}

TEST_F(RunActionTest, ScriptLineLengthIsCheckedBeforeExpansion) {
    // The directory, the script text and 20 must stay within 2047.
    const size_t room = 2047 - 20 - hostDir_.path().size();
    item_.RunVbsOffline = {1, std::string(room - 2, 'a') + " b"};
    Action().Execute(item_, true, false);
    auto runs = Runs(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{std::string(room - 2, 'a'), "b"}));

    item_.RunVbsOffline = {1, std::string(room - 1, 'a') + " b"};
    Action().Execute(item_, true, false);
    sleepMs(200);
    EXPECT_EQ(Runs(1).size(), 1u) << "the longer line started nothing";
    EXPECT_EQ(log_.Containing("longer than 2047").size(), 1u);
}

TEST_F(RunActionTest, ProgramsFoundByPathAndLocalUncOthersLogged) {
    // A bare name searched in PATH; this computer's C$ share is its root.
    TempDir bin{"wdlpath"};
    fs::create_symlink(WDL_RUN_PROBE, bin / "wdlprobe");
    ScopedEnv path("PATH", bin.path() + ":/usr/bin:/bin");
    std::string unc = "\\\\localhost\\C$" + std::string(WDL_RUN_PROBE);
    std::replace(unc.begin(), unc.end(), '/', '\\');
    item_.RunExeOffline = {1, "wdlprobe by-path"};
    item_.RunExeOnline = {1, unc + " by-unc"};
    Action().Execute(item_, true, false);
    Action().Execute(item_, false, true);
    auto runs = Runs(2);
    ASSERT_EQ(runs.size(), 2u);

    struct Bad {
        std::string line, logged;
    };
    const std::vector<Bad> bad = {
        {"\\\\fileserver\\tools\\restart.exe now", "on another computer"},
        {"\\\\localhost\\noshare\\prog", "share table does not know"},
        {"no-such-program-anywhere arg", "No such file"},
        {"   ", "command line is empty"},
    };
    for (const Bad& b : bad) {
        item_.RunExeOffline = {1, b.line};
        Action().Execute(item_, true, false);
        EXPECT_EQ(log_.Containing(b.logged).size(), 1u) << b.line;
    }
    sleepMs(200);
    EXPECT_EQ(Runs(2).size(), 2u) << "none of the bad lines started anything";
}

TEST_F(RunActionTest, ScriptHostRunsAScript) {
    TempDir work{"wdlvbs"};
    const std::string out = work / "out.txt";
    writeFile(work / "write.vbs", "Set fso = CreateObject(\"Scripting.FileSystemObject\")\n"
                                  "Set f = fso.CreateTextFile(WScript.Arguments(0), True)\n"
                                  "f.WriteLine \"item \" & WScript.Arguments(1)\n"
                                  "f.Close\n");
    item_.RunVbsOffline = {1, work / "write.vbs" + " " + out + " <%DISPLAYNAME%>"};
    CActionRun(*store_, WDL_SCRIPT_HOST_DIR).Execute(item_, true, false);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(out) && !readFile(out).empty(); },
                          std::chrono::seconds(20)));
    EXPECT_EQ(readFile(out), "item web server\n");
}

} // namespace
} // namespace wdl::test
