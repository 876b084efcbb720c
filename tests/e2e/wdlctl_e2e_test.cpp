// wdlctl against the running service: an item added from the command line
// to an empty root is picked up at the service's next pass, and `status`
// shows its result. The service runs in a network namespace of its own with
// only loopback up; wdlctl works on the files only.
#include "tests/support/harness.h"
#include "tests/tools/ctl_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(WdlctlEndToEnd, AddedPingTurnsSuccessInTheRunningService) {
    if (!test::isRoot()) GTEST_SKIP() << "raw ICMP sockets and a network namespace need root";
    for (const char* tool : {"unshare", "ip"})
        if (test::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    test::TempDir dir("wdlctl-e2e");
    const std::string root = dir / "root";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                          "server/scripts/monitor", "server/scripts/action"})
        fs::create_directories(root + "/" + d);
    const std::string registry = dir / "registry.ini";
    test::writeFile(registry,
                    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=" + root +
                        "\r\n");
    test::ScopedEnv env("WDL_REGISTRY", registry);

    const std::string out = dir / "service.txt";
    test::ChildProcess service;
    const std::string script = "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up && exec '" +
                               test::binDir() + "/wdlsrvc' --foreground";
    ASSERT_TRUE(service.start({"unshare", "--net", "sh", "-c", script},
                              {{"WDL_REGISTRY", registry}, {"NOTIFY_SOCKET", ""}}, out));
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::readFile(out).find("Status: Running") != std::string::npos; }, 90s))
        << test::readFile(out);

    // No notification may go anywhere from a test.
    test::CtlRun added =
        test::RunCtl("", {"add", "ping", "Loopback", "--server", "127.0.0.1", "--interval", "5",
                          "NotifyMailOffline_Enabled=0", "NotifyNetworkOffline_Enabled=0",
                          "NotifySmsOffline_Enabled=0"});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    // A pass runs at most every 5 s: two passes and the ping itself.
    test::CtlRun status;
    bool success = test::waitUntil(
        [&] {
            status = test::RunCtl("", {"status", "Loopback", "--exit-code"});
            return status.out.find(" Success ") != std::string::npos;
        },
        30s);
    EXPECT_TRUE(success) << status.out << status.err << test::readFile(out);
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_NE(status.out.find(std::string(added.out, 0, added.out.size() - 1)), std::string::npos);
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(90s), 0) << test::readFile(out);
}

} // namespace
} // namespace wdl
