// The wdlsrvc process, run as a child: start-up failures, the start and stop
// reports, one service per root, and the shutdown wait with a stuck thread.
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Directories LayOut creates under the root; create_directories also makes their parents, such as
// server and server/scripts.
const char* kRootDirs[] = {"server/cfg",
                           "server/res",
                           "server/db",
                           "server/ctrl",
                           "server/logs",
                           "server/scripts/monitor",
                           "server/scripts/action",
                           "server/saved configurations"};

// A registry file and an installation root in a fresh directory.
struct Installation {
    // Each Installation owns a fresh temporary directory, so cases in one loop never share a
    // registry or root; the paths below depend on dir being declared first.
    test::TempDir dir{"wdlsrvc"};
    std::string root = dir / "root";
    std::string registry = dir / "registry.ini";
    std::string output = dir / "output.txt";

    // Builds the full tree before pointing the registry at it; PointAt alone leaves the root
    // uncreated.
    void LayOut() {
        for (const char* d : kRootDirs)
            std::filesystem::create_directories(root + "/" + d);
        PointAt(root);
    }
    void PointAt(const std::string& value) {
        // One section with CRLF line endings; an empty value writes RootDirectory= with nothing
        // after it.
        test::writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                                  "RootDirectory=" +
                                      value + "\r\n");
    }
    // env is taken by value, so the caller's map is left as it was. Returns whether the child
    // started; its output goes to out.
    bool Start(test::ChildProcess& child, const std::string& program, const std::string& out,
               std::map<std::string, std::string> env = {}) {
        env["WDL_REGISTRY"] = registry;
        // Set to empty unless the caller supplies a path, so only the test that binds a socket
        // gives the child one.
        if (!env.count("NOTIFY_SOCKET")) env["NOTIFY_SOCKET"] = "";
        return child.start({program, "--foreground"}, env, out);
    }
};

std::string ServiceProgram() {
    return test::binDir() + "/wdlsrvc";
}

// Rereads the whole file on every poll until the text appears or the timeout passes.
bool WaitForText(const std::string& file, const std::string& text,
                 std::chrono::milliseconds timeout) {
    return test::waitUntil([&] { return test::readFile(file).find(text) != std::string::npos; },
                           timeout);
}

// Where systemd would listen: a datagram socket for sd_notify.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        // Non-blocking, so the recv loop in Received ends when no datagram is queued instead of
        // waiting for one.
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // snprintf cuts a path longer than sun_path rather than running past it.
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~NotifySocket() { close(fd_); }
    bool bound() const { return bound_; }
    // Every datagram received so far, in order.
    const std::vector<std::string>& Received() {
        // Drains the queue into messages_, which only grows, so repeated calls return everything
        // seen so far; a datagram longer than 4096 bytes is cut to that size.
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd_, buf, sizeof buf, 0)) > 0)
            messages_.emplace_back(buf, size_t(n));
        return messages_;
    }
    // Matches anywhere in any message received so far, including ones read by earlier calls.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
        return test::waitUntil(
            [&] {
                for (auto& m : Received())
                    if (m.find(text) != std::string::npos) return true;
                return false;
            },
            timeout);
    }

  private:
    std::string path_;
    int fd_;
    bool bound_ = false;
    std::vector<std::string> messages_;
};

struct BadRoot {
    const char* what;
    // A plain function pointer: the case lambdas capture nothing, so they convert to it.
    void (*arrange)(Installation&);
    const char* reason; // in the event text
};

// Each case gets a fresh installation and must exit 1 with the common event text plus its own
// reason, never showing the event the other tests wait for as the started sign.
TEST(ServiceProcess, AnUnusableRootStopsTheStartWithExitCode1AndSaysWhy) {
    // With no arrangement the registry file is never written; the missing-root case never creates
    // the root either, since LayOut is not called.
    const BadRoot cases[] = {
        {"no registry file", [](Installation&) {}, "RootDirectory is not set"},
        {"empty RootDirectory", [](Installation& i) { i.PointAt(""); }, "RootDirectory is not set"},
        {"missing root", [](Installation& i) { i.PointAt(i.root + "/nowhere"); },
         "No such file or directory"},
        {"root is a file",
         [](Installation& i) {
             test::writeFile(i.dir / "plain", "x");
             i.PointAt(i.dir / "plain");
         },
         "is not a directory"},
        {"unwritable root", [](Installation& i) { i.PointAt("/proc"); }, "cannot be written"},
        {"read-only root",
         [](Installation& i) {
             i.LayOut();
             // The full tree exists but the root loses write permission.
             chmod(i.root.c_str(), 0555);
         },
         "cannot be written"},
    };
    for (const BadRoot& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission bits do not stop root, so this one case is skipped there.
        if (std::string(c.what) == "read-only root" && test::isRoot())
            continue; // root writes anyway
        Installation inst;
        c.arrange(inst);
        test::ChildProcess child;
        ASSERT_TRUE(inst.Start(child, ServiceProgram(), inst.output));
        EXPECT_EQ(child.wait(10s), 1); // bounds a hang; it takes well under a second
        std::string out = test::readFile(inst.output);
        EXPECT_NE(out.find("Event 0xC0000005: The installation root is unknown"), std::string::npos)
            << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_NE(out.find("Status: Stopped (service-specific exit code 1)"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("Event 0x40000001"), std::string::npos) << out;
        // Restores write permission; where the root was never created the call fails and its
        // result is ignored.
        chmod(inst.root.c_str(), 0755);
    }
}

TEST(ServiceProcess, StartsReportsRunningAndStopsOnSigterm) {
    Installation inst;
    inst.LayOut();
    // Bound before the child starts, so its first message already has a socket to reach.
    NotifySocket notify(inst.dir / "notify");
    ASSERT_TRUE(notify.bound());
    test::ChildProcess child;
    ASSERT_TRUE(
        inst.Start(child, ServiceProgram(), inst.output, {{"NOTIFY_SOCKET", inst.dir / "notify"}}));
    ASSERT_TRUE(WaitForText(inst.output, "Event 0x40000001", 30s)) << test::readFile(inst.output);
    EXPECT_TRUE(notify.WaitFor("READY=1", 5s));

    auto request = Steady::now();
    ASSERT_TRUE(child.signal(SIGTERM));
    ASSERT_TRUE(WaitForText(inst.output, "Status: Stopped", 20s)) << test::readFile(inst.output);
    auto stoppedAfter = Steady::now() - request;
    EXPECT_EQ(child.wait(10s), 0);
    // Threads that end at once: the next poll of the wait (every 2 s) ends it.
    EXPECT_LT(stoppedAfter, 6s);

    std::string out = test::readFile(inst.output);
    const char* order[] = {"Status: Starting (checkpoint 1)",
                           "Status: Starting (checkpoint 2)",
                           "Status: Starting (checkpoint 3)",
                           "Status: Running",
                           "Event 0x40000001",
                           "Status: Stopping (checkpoint 1)",
                           "Event 0x40000002",
                           "Status: Stopped"};
    // Each search starts where the previous line was found; a missing line leaves at unchanged, so
    // the later ones are still checked in order.
    size_t at = 0;
    for (const char* line : order) {
        size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << out;
        if (found != std::string::npos) at = found;
    }
    // A clean stop reports no service-specific exit code.
    EXPECT_EQ(out.find("service-specific"), std::string::npos) << out;

    // Waits for the final status first; the last datagram must then be exactly STATUS=Stopped,
    // with STOPPING=1 in some message before it.
    ASSERT_TRUE(notify.WaitFor("STATUS=Stopped", 5s));
    const auto& msgs = notify.Received();
    bool sawStopping = false;
    for (auto& m : msgs)
        sawStopping |= m.find("STOPPING=1") != std::string::npos;
    EXPECT_TRUE(sawStopping);
    EXPECT_EQ(msgs.back(), "STATUS=Stopped");
}

// SIGTERM is sent as soon as checkpoint 1 is printed; the service must exit 0 and pass through
// Stopping to Stopped without printing Running.
TEST(ServiceProcess, AStopDuringStartUpEndsTheServiceWithoutRunning) {
    Installation inst;
    inst.LayOut();
    test::ChildProcess child;
    ASSERT_TRUE(inst.Start(child, ServiceProgram(), inst.output));
    ASSERT_TRUE(WaitForText(inst.output, "Status: Starting (checkpoint 1)", 30s));
    ASSERT_TRUE(child.signal(SIGTERM));
    EXPECT_EQ(child.wait(30s), 0);
    std::string out = test::readFile(inst.output);
    EXPECT_EQ(out.find("Status: Running"), std::string::npos) << out;
    EXPECT_NE(out.find("Status: Stopping (checkpoint 1)"), std::string::npos) << out;
    EXPECT_NE(out.find("Status: Stopped"), std::string::npos) << out;
}

TEST(ServiceProcess, ASecondServiceOnTheSameRootRefusesToStart) {
    Installation inst;
    inst.LayOut();
    test::ChildProcess first;
    ASSERT_TRUE(inst.Start(first, ServiceProgram(), inst.output));
    // The first one holds the lock once its process id is in the lock file.
    std::string pidLine = std::to_string(first.pid()) + "\n";
    // The file must hold exactly the pid and a newline; a partly written file does not match.
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::readFile(inst.root + "/wdlsrvc.lock") == pidLine; }, 30s));

    test::ChildProcess second;
    std::string secondOut = inst.dir / "second.txt";
    ASSERT_TRUE(inst.Start(second, ServiceProgram(), secondOut));
    // The second exits 1 and names the first one's pid in its refusal.
    EXPECT_EQ(second.wait(10s), 1);
    std::string out = test::readFile(secondOut);
    EXPECT_NE(out.find("Event 0xC0000005"), std::string::npos) << out;
    EXPECT_NE(out.find("another wdlsrvc (pid " + std::to_string(first.pid()) +
                       ") is already running on the installation root"),
              std::string::npos)
        << out;

    // The first one is untouched and stops normally; then the root is free.
    ASSERT_TRUE(WaitForText(inst.output, "Event 0x40000001", 30s));
    // Sent only after the first reports started, so it stops a running service, not one still
    // starting.
    ASSERT_TRUE(first.signal(SIGINT));
    EXPECT_EQ(first.wait(20s), 0);
    test::ChildProcess third;
    std::string thirdOut = inst.dir / "third.txt";
    // A third start on the same root succeeds only if the first released the lock when it exited.
    ASSERT_TRUE(inst.Start(third, ServiceProgram(), thirdOut));
    ASSERT_TRUE(WaitForText(thirdOut, "Event 0x40000001", 30s)) << test::readFile(thirdOut);
    ASSERT_TRUE(third.signal(SIGTERM));
    EXPECT_EQ(third.wait(20s), 0);
}

TEST(ServiceProcess, AStuckCheckThreadEndsTheWaitAboutTwelveSecondsAfterTheStop) {
    Installation inst;
    inst.LayOut();
    test::ChildProcess child;
    // The program named by WDL_STUCK_SERVICE prints a line once its check thread is inside its
    // work; both that line and the started event are awaited before the stop.
    ASSERT_TRUE(inst.Start(child, WDL_STUCK_SERVICE, inst.output));
    ASSERT_TRUE(WaitForText(inst.output, "stuck check thread: in its work", 30s))
        << test::readFile(inst.output);
    ASSERT_TRUE(WaitForText(inst.output, "Event 0x40000001", 30s));

    auto request = Steady::now();
    ASSERT_TRUE(child.signal(SIGTERM));
    ASSERT_TRUE(WaitForText(inst.output, "Event 0x40000002", 40s)) << test::readFile(inst.output);
    auto waited = Steady::now() - request;
    // Polls every 2 s; it gives up on the first poll more than 9 s after the
    // one that first saw the stop: between 11 and 13 s after the request.
    EXPECT_GE(waited, 10500ms);
    EXPECT_LT(waited, 25s); // bounds a hang

    // The stuck thread costs its 2 s end wait; the process still exits.
    EXPECT_EQ(child.wait(30s), 0);
    EXPECT_NE(test::readFile(inst.output).find("Status: Stopped"), std::string::npos);
}

} // namespace
} // namespace wdl
