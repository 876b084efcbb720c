// Two wdlctl writers at once on the same items, while the real service
// reloads the tree at every pass: each writer changes its own key of every
// item, so a read-modify-write that is not serialised loses the other
// writer's value and shows here.
#include "config/config_store.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/support/harness.h"
#include "tests/tools/ctl_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Items get ids 1000 to 1199, one for each call a writer makes.
constexpr int32_t kFirstItem = 1000;
constexpr int kCalls = 200;

TEST(WdlctlConcurrency, TwoWritersAndTheServiceLoseNoUpdate) {
    test::TempDir dir("wdlctl-race");
    const std::string root = dir / "root";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                          "server/scripts/monitor", "server/scripts/action"})
        fs::create_directories(root + "/" + d);
    auto store = OpenStoreAt(root);
    ConfigNode top(kRootId);
    top.DisplayName = "Root";
    top.Type = MonitorFolder;
    // Held items: the service loads and reloads them but checks none, so
    // the test sends nothing anywhere.
    for (int i = 0; i < kCalls; ++i) {
        auto n = std::make_unique<ConfigNode>(kFirstItem + i);
        SetBuiltInDefaults(*n);
        n->DisplayName = "Item " + std::to_string(i);
        n->Type = MonitorIcmpPing;
        n->ParamServer = "127.0.0.1";
        n->Param[0] = "1000";
        n->Param[1] = "4";
        n->OnHold = 1;
        AppendChild(top, std::move(n));
    }
    // The tree has to be on disk before either writer or the service starts.
    ASSERT_EQ(WriteTree(*store, top), 1);

    const std::string registry = dir / "registry.ini";
    // The service finds the root through this file, which WDL_REGISTRY names below.
    test::writeFile(registry,
                    "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=" + root +
                        "\r\n");
    test::ChildProcess service;
    const std::string out = dir / "service.txt";
    // The service runs only as root with unshare available, and --net gives it a network namespace
    // of its own; without them the two writers still race each other.
    if (test::isRoot() && !test::findProgram("unshare").empty()) {
        ASSERT_TRUE(service.start({"unshare", "--net", test::binDir() + "/wdlsrvc", "--foreground"},
                                  {{"WDL_REGISTRY", registry}, {"NOTIFY_SOCKET", ""}}, out));
        // Up to 90 s for the service to report that it is running, so its reloads overlap the
        // writes.
        ASSERT_TRUE(test::waitUntil(
            [&] { return test::readFile(out).find("Status: Running") != std::string::npos; }, 90s))
            << test::readFile(out);
    }

    // Sets `key` on item i to the tag followed by i: writer b at i = 7 sets Param5=b7 on item
    // 1007. Each failing call keeps its standard error.
    auto writer = [&](const char* key, char tag, std::vector<std::string>& failures) {
        for (int i = 0; i < kCalls; ++i) {
            test::CtlRun r = test::RunCtl(root, {"set", std::to_string(kFirstItem + i),
                                                 std::string(key) + "=" + tag + std::to_string(i)});
            if (r.exitCode != 0) failures.push_back(r.err);
        }
    };
    std::vector<std::string> failedA, failedB;
    std::thread a(writer, "Param4", 'a', std::ref(failedA));
    std::thread b(writer, "Param5", 'b', std::ref(failedB));
    a.join();
    b.join();
    // The message is built only when the check fails, so front() is read only when there is a
    // failure.
    EXPECT_TRUE(failedA.empty()) << failedA.front();
    EXPECT_TRUE(failedB.empty()) << failedB.front();
    // A service still running after the writes shows that its reloads survived them.
    if (service.pid() > 0) {
        EXPECT_TRUE(service.running()) << test::readFile(out);
        service.stop();
    }

    // Read back after the service stopped: every item must hold both writers' values, which read
    // back as Param[3] and Param[4], and must still be on hold.
    auto tree = LoadTree(*store);
    for (int i = 0; i < kCalls; ++i) {
        const ConfigNode* n = FindNode(tree.get(), kFirstItem + i);
        ASSERT_TRUE(n) << i;
        EXPECT_EQ(n->Param[3], "a" + std::to_string(i));
        EXPECT_EQ(n->Param[4], "b" + std::to_string(i));
        EXPECT_EQ(n->OnHold, 1);
    }
}

} // namespace
} // namespace wdl
