// The real wdlsrvc with one item of each Win32 check type on this computer:
// free space of C$, a unit of a systemd mock on a private bus, a file
// through the share table, and an event in a journal file. Their outcomes
// are read back from the result file as the console reads it.
#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/checks/systemd_bus.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One row per check type: the item's id, monitor type, name, server, byte codes, the first two
// parameters and the expected start of the result text.
struct ItemSpec {
    int32_t id;
    int32_t type;
    const char* name;
    const char* server;
    const char* byteCodes;
    std::string param1, param2;
    const char* expected; // the start of the result text
};

class Win32ChecksEndToEnd : public ::testing::Test {
  protected:
    // Skips when systemd-journal-remote or the mock bus's tools are missing. A bus that exists but
    // fails to start fails the test instead of skipping it.
    void SetUp() override {
        if (!fs::exists("/usr/lib/systemd/systemd-journal-remote"))
            GTEST_SKIP() << "systemd-journal-remote is not installed";
        if (!bus_.Start()) {
            if (bus_.Missing()) GTEST_SKIP() << bus_.Reason();
            FAIL() << bus_.Reason();
        }
        root_ = dir_ / "root";
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                              "server/scripts/monitor", "server/scripts/action"})
            fs::create_directories(root_ + "/" + d);
        fs::create_directories(dir_ / "data");
        // The file the third item reads through the Data share. Its text holds READY, and that
        // item's pattern parameter is "ready".
        test::writeFile(dir_ / "data/status.txt", "service state: READY\n");
        // One journal entry in export format: an sshd message at priority 3.
        // systemd-journal-remote turns it into events.journal, the file the event-log item reads.
        test::writeFile(dir_ / "events.export",
                        "__REALTIME_TIMESTAMP=1700000000000000\n__MONOTONIC_TIMESTAMP=1000\n"
                        "_BOOT_ID=0123456789abcdef0123456789abcdef\nSYSLOG_IDENTIFIER=sshd\n"
                        "PRIORITY=3\nMESSAGE=Failed password for admin\n\n");
        // Both paths are single-quoted for the shell, and the tool's output is discarded.
        std::string make = "/usr/lib/systemd/systemd-journal-remote --output='" +
                           (dir_ / "events.journal") + "' - < '" + (dir_ / "events.export") +
                           "' > /dev/null 2>&1";
        // A non-zero status means events.journal was not built, so the event-log item would have
        // nothing to read.
        ASSERT_EQ(std::system(make.c_str()), 0);
        registry_ = dir_ / "registry.ini";
        // Besides the root, the registry maps the Data share to dir_/data, which is where
        // \\localhost\data\status.txt points.
        test::writeFile(registry_, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                                   "RootDirectory=" +
                                       root_ +
                                       "\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline\\"
                                       "Shares]\r\nData=" +
                                       (dir_ / "data") + "\r\n");
        // Held in a member so that WDL_REGISTRY stays set for the whole test, through OpenStore
        // and the service's start.
        env_ = std::make_unique<test::ScopedEnv>("WDL_REGISTRY", registry_);
        store_ = OpenStore(StoreUser::Service);
        ASSERT_TRUE(store_);
    }

    test::TempDir dir_{"wdlw32e2e"};
    test::SystemdMockBus bus_;
    std::string root_, registry_;
    std::unique_ptr<test::ScopedEnv> env_;
    std::unique_ptr<ConfigStore> store_;
    test::ChildProcess service_;
};

TEST_F(Win32ChecksEndToEnd, OneItemOfEachType) {
    // Only the event-log row names a journal file, dir_/events.journal, as its first parameter.
    const ItemSpec items[] = {
        {301, MonitorDiskSpace, "Root disk", "localhost", "CF", "1", "",
         "Enough free space on drive 'C' (current space: "},
        {302, MonitorService, "Daemon", "", "", "Running Daemon", "",
         "Running Daemon service is running"},
        {303, MonitorFileExistence, "Status file", "localhost", "01",
         "\\\\localhost\\data\\status.txt", "ready", "File exists, pattern matched"},
        {304, MonitorEventLog, "Failed logons", "", "01111110", dir_ / "events.journal", "",
         "Event was found"},
    };
    ConfigNode root(1);
    root.DisplayName = "Root";
    root.Type = MonitorFolder;
    for (const auto& s : items) {
        auto n = std::make_unique<ConfigNode>(s.id);
        n->DisplayName = s.name;
        n->Type = s.type;
        n->ParamServer = s.server;
        n->ParamByteCodes = s.byteCodes;
        n->Param[0] = s.param1;
        // The event-log item gets "SSHD" as its second parameter in place of the row's empty one.
        // The journal entry's identifier is sshd.
        n->Param[1] = s.type == MonitorEventLog ? "SSHD" : s.param2;
        n->Interval = 5;
        n->Errors2Failure = 3;
        AppendChild(root, std::move(n));
    }
    ASSERT_EQ(WriteTree(*store_, root), 1);

    const std::string out = dir_ / "service-output.txt";
    // DBUS_SYSTEM_BUS_ADDRESS makes the service's system-bus calls, including the Daemon item's
    // unit query, go to the mock bus.
    ASSERT_TRUE(service_.start({test::binDir() + "/wdlsrvc", "--foreground"},
                               {{"WDL_REGISTRY", registry_},
                                {"NOTIFY_SOCKET", ""},
                                {"DBUS_SYSTEM_BUS_ADDRESS", bus_.Address()}},
                               out));
    // Waits until every item's id has a result whose status is not 0.
    bool all = test::waitUntil(
        [&] {
            auto results = ReadResults(*store_);
            for (const auto& s : items)
                if (!results.count(s.id) || results[s.id].status == 0) return false;
            return true;
        },
        120s);
    auto results = ReadResults(*store_);
    ASSERT_TRUE(all) << test::readFile(out) << test::readFile(store_->resultFile);
    for (const auto& s : items) {
        const auto& r = results[s.id];
        EXPECT_EQ(r.status, StatusSuccess) << s.name << ": " << r.resultText;
        // Only the start of the text is compared, because the disk item's text goes on with the
        // current free space.
        EXPECT_EQ(r.resultText.rfind(s.expected, 0), 0u) << s.name << ": " << r.resultText;
    }
    // The service must exit with status 0 within 60 s of SIGTERM.
    service_.signal(SIGTERM);
    EXPECT_EQ(service_.wait(60s), 0) << test::readFile(out);
}

} // namespace
} // namespace wdl
