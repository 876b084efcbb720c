// The real wdlsrvc with nine VBScript items due at once: eight scripts run
// side by side, one per VBScript thread and copy of the script host, and the
// ninth waits for a free thread. Each script marks its start and end with a
// file, so the overlap is read from the files' times.
#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Nine items, one more than the peak overlap of 8 allowed below, so at least one item has to wait
// for a free thread.
constexpr int kItems = 9;

TEST(VbScriptEndToEnd, NineItemsAtOnce) {
    test::TempDir dir("wdlvbse2e");
    const std::string root = dir / "root", scripts = dir / "scripts", marks = dir / "marks";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                          "server/scripts/monitor"})
        fs::create_directories(root + "/" + d);
    fs::create_directories(scripts);
    fs::create_directories(marks);
    // Slow(n, marks) writes marks/n.start, runs "sleep 2" and waits for it, then writes
    // marks/n.end. It sets EXPLANATION to "item n done", the result text checked below, and
    // returns True. For example, n = 3 leaves 3.start and 3.end and the text "item 3 done".
    test::writeFile(scripts + "/wait.vbs",
                    "Function Slow(n, marks)\r\n"
                    "  Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                    "  fso.CreateTextFile(marks & \"/\" & n & \".start\", True).Close\r\n"
                    "  CreateObject(\"WScript.Shell\").Run \"sleep 2\", 0, True\r\n"
                    "  fso.CreateTextFile(marks & \"/\" & n & \".end\", True).Close\r\n"
                    "  EXPLANATION = \"item \" & n & \" done\"\r\n"
                    "  Slow = True\r\n"
                    "End Function\r\n");
    const std::string registry = dir / "registry.ini";
    // Besides the root, the registry maps a share named Scripts to the scripts directory. The
    // ninth item's \\localhost\Scripts\wait.vbs path goes through this share, and the test expects
    // it to succeed like the other items.
    test::writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                              "RootDirectory=" +
                                  root +
                                  "\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\Shares]"
                                  "\r\nScripts=" +
                                  scripts + "\r\n");
    test::ScopedEnv env("WDL_REGISTRY", registry);
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);

    ConfigNode tree(1);
    tree.DisplayName = "Root";
    tree.Type = MonitorFolder;
    for (int i = 1; i <= kItems; ++i) {
        // The item ids run from 601 to 609. Item i passes i as n, so each item's marks and text
        // can be told apart.
        auto n = std::make_unique<ConfigNode>(600 + i);
        n->DisplayName = "Script " + std::to_string(i);
        n->Type = MonitorVbScript;
        // One item names its script the way the console stores it.
        n->Param[0] = i == kItems ? "\\\\localhost\\Scripts\\wait.vbs" : scripts + "/wait.vbs";
        n->Param[1] = "Slow";
        n->Param[2] = std::to_string(i);
        // The marks path is wrapped in double quotes so that the function receives it as a string.
        n->Param[3] = "\"" + marks + "\"";
        // A long interval, so that no item runs a second time during the 120 s wait and rewrites
        // its marks.
        n->Interval = 600;
        n->Errors2Failure = 3;
        AppendChild(tree, std::move(n));
    }
    ASSERT_EQ(WriteTree(*store, tree), 1);

    const std::string out = dir / "service-output.txt";
    test::ChildProcess service;
    ASSERT_TRUE(service.start({test::binDir() + "/wdlsrvc", "--foreground"},
                              {{"WDL_REGISTRY", registry}, {"NOTIFY_SOCKET", ""}}, out));
    // Waits until every item has a result whose status is no longer StatusUnknown.
    bool all = test::waitUntil(
        [&] {
            auto results = ReadResults(*store);
            for (int i = 1; i <= kItems; ++i)
                if (!results.count(600 + i) || results[600 + i].status == StatusUnknown)
                    return false;
            return true;
        },
        120s);
    auto results = ReadResults(*store);
    ASSERT_TRUE(all) << test::readFile(out) << test::readFile(store->resultFile);
    for (int i = 1; i <= kItems; ++i) {
        const auto& r = results[600 + i];
        EXPECT_EQ(r.status, StatusSuccess) << i << ": " << r.resultText;
        EXPECT_EQ(r.resultText, "item " + std::to_string(i) + " done");
    }
    // The service is stopped before the marks are read, so no script is still writing them.
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(60s), 0) << test::readFile(out);

    // +1 at each start, -1 at each end; the running sum peaks at the overlap.
    std::vector<std::pair<fs::file_time_type, int>> events;
    for (int i = 1; i <= kItems; ++i) {
        const std::string mark = marks + "/" + std::to_string(i);
        // Each item must have left both its marks; a missing one means its script did not run to
        // the end.
        ASSERT_TRUE(fs::exists(mark + ".start") && fs::exists(mark + ".end")) << i;
        events.emplace_back(fs::last_write_time(mark + ".start"), 1);
        events.emplace_back(fs::last_write_time(mark + ".end"), -1);
    }
    // Pairs sort by time, and at equal times -1 sorts before +1, so an end and a start with the
    // same stamp do not count as overlap. For example, with starts at t0 and t1 and ends at t2 and
    // t3, the running sum goes 1, 2, 1, 0, and the peak is 2.
    std::sort(events.begin(), events.end());
    int running = 0, peak = 0;
    for (const auto& e : events)
        peak = std::max(peak, running += e.second);
    // The peak may not exceed 8, the number of scripts that can run at once, and must be at least
    // 2 to show the scripts overlapped.
    EXPECT_LE(peak, 8);
    EXPECT_GE(peak, 2) << "the scripts did not run side by side";
    // The test never creates server/temp, so the service must have made it while running the
    // scripts.
    EXPECT_TRUE(fs::is_directory(root + "/server/temp"));
}

} // namespace
} // namespace wdl
