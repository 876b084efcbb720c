// The real wdlsrvc with socket-based items: a POP3 item against a real
// dovecot on loopback and a Tcp/Ip item on a port nobody listens on. Their
// texts reach the result file as the console reads it.
#include "config/config_store.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/support/harness.h"
#include "tests/support/pop3_server.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The folder and its two items under the root; the result file is searched by the two item ids.
constexpr int32_t kFolder = 300;
constexpr int32_t kMail = 301;
constexpr int32_t kClosed = 302;

// Builds one socket item aimed at loopback. Type defaults are applied first and the server, port,
// interval, error count and notification switches are set after them, so these assignments win
// over anything the defaults put in the same fields.
std::unique_ptr<ConfigNode> SocketItem(int32_t id, const char* name, int32_t type, int port) {
    auto n = std::make_unique<ConfigNode>(id);
    n->DisplayName = name;
    n->Type = type;
    ApplyTypeDefaults(*n, type, "/nonexistent");
    n->ParamServer = "127.0.0.1";
    // The port goes into the first parameter as text, e.g. 110 becomes "110".
    n->Param[0] = std::to_string(port);
    n->Interval = 5;
    n->Errors2Failure = 10; // every result of the test stays an Error
    // All six notification groups, offline and online for mail, network and SMS, are switched off,
    // so neither item's results send any notification.
    for (NotifyGroup* g : {&n->NotifyMailOffline, &n->NotifyMailOnline, &n->NotifyNetworkOffline,
                           &n->NotifyNetworkOnline, &n->NotifySmsOffline, &n->NotifySmsOnline})
        g->Enabled = 0;
    return n;
}

// Skips rather than fails when the test is not run as root or the POP3 server is not installed.
TEST(SocketEndToEnd, Pop3AndRefusedItemsInTheResultFile) {
    if (!test::isRoot()) GTEST_SKIP() << "dovecot's login processes change user: needs root";
    if (!test::Pop3Server::Available()) GTEST_SKIP() << "dovecot-pop3d is not installed";
    test::Pop3Server dovecot;
    // Start returns an empty string on success; any other text is the reason, and the assertion
    // prints it.
    ASSERT_EQ(dovecot.Start(), "");
    // This port is used only as a target: nothing is started on it, and the Tcp/Ip item's
    // connection to it is expected to fail.
    const int closedPort = test::freePort();

    test::TempDir dir("wdlsocke2e");
    const std::string root = dir / "root";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                          "server/scripts/monitor", "server/scripts/action"})
        fs::create_directories(root + "/" + d);
    const std::string registry = dir / "registry.ini";
    // The registry file points RootDirectory at the scratch root. The service finds it through
    // WDL_REGISTRY, and so does OpenStore below.
    test::writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                              "RootDirectory=" +
                                  root + "\r\n");
    // Sets WDL_REGISTRY in this process, so the store opened here reads the same installation as
    // the service.
    test::ScopedEnv env("WDL_REGISTRY", registry);
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);

    ConfigNode tree(kRootId);
    tree.DisplayName = "Root";
    tree.Type = MonitorFolder;
    auto folder = std::make_unique<ConfigNode>(kFolder);
    folder->DisplayName = "Mail and ports";
    folder->Type = MonitorFolder;
    AppendChild(*folder, SocketItem(kMail, "Mail", MonitorPop3, dovecot.port()));
    auto closed = SocketItem(kClosed, "Closed port", MonitorTcpIp, closedPort);
    AppendChild(*folder, std::move(closed));
    AppendChild(tree, std::move(folder));
    // Root holds the folder, and the folder holds Mail and Closed port. WriteTree must return 1
    // before the service is started, so the service reads this tree at startup.
    ASSERT_EQ(WriteTree(*store, tree), 1);

    const std::string out = dir / "service-output.txt";
    test::ChildProcess service;
    ASSERT_TRUE(service.start({test::binDir() + "/wdlsrvc", "--foreground"},
                              {{"WDL_REGISTRY", registry}, {"NOTIFY_SOCKET", ""}}, out));
    // The test has settled when both ids have an entry that is no longer busy and has a non-empty
    // text. A missing entry, a busy flag or an empty text means that item's check has not finished
    // yet.
    auto settled = [&] {
        auto results = ReadResults(*store);
        for (int32_t id : {kMail, kClosed}) {
            auto it = results.find(id);
            if (it == results.end() || it->second.busy != 0 || it->second.resultText.empty())
                return false;
        }
        return true;
    };
    // On timeout the service output and the raw result file are printed, to show how far the items
    // got.
    ASSERT_TRUE(test::waitUntil(settled, 120s))
        << test::readFile(out) << test::readFile(store->resultFile);

    auto results = ReadResults(*store);
    EXPECT_EQ(results[kMail].status, StatusSuccess);
    EXPECT_EQ(results[kMail].resultText, "Server available, response string matched successfully");
    EXPECT_EQ(results[kClosed].status, StatusError);
    EXPECT_EQ(results[kClosed].resultText,
              "Unable to connect to host 127.0.0.1:" + std::to_string(closedPort));

    // The service must exit with status 0 within 90 s of SIGTERM.
    ASSERT_TRUE(service.signal(SIGTERM));
    EXPECT_EQ(service.wait(90s), 0) << test::readFile(out);
}

} // namespace
} // namespace wdl
