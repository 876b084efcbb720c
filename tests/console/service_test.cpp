// The console against the real service: wdlsrvc runs in a network namespace
// of its own with only its loopback up; the console adds a ping item through
// the sheet and the ping dialog, sees it turn "Success", renames it, and
// finds the new name in the activity-log pane.
#include "config/globals.h"
#include "tests/console/ui_fixture.h"
#include "tests/support/harness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <csignal>
#include <filesystem>

namespace wdl::console {
namespace {

using namespace std::chrono_literals;
using namespace test;
namespace fs = std::filesystem;

// Every test gets a fresh temporary directory holding a server tree and a registry file. SetUp
// builds both and points WDL_REGISTRY at them, so the service and the console read the same
// configuration. TearDown closes the window before the document and stops the service if it was
// started.
class ConsoleWithService : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP marks the test as skipped rather than failed. It also returns from SetUp, so
        // nothing below runs.
        if (!wdl::test::isRoot())
            GTEST_SKIP() << "raw ICMP sockets and a network namespace need root";
        // StartService runs both tools: unshare makes the namespace and ip brings its loopback up.
        // Skipping here keeps a missing tool from showing up later as a start failure.
        for (const char* tool : {"unshare", "ip"})
            if (wdl::test::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
        // The folders under server/ are created before the service starts, so it finds the layout
        // it reads from and writes to.
        root_ = dir_ / "root";
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                              "server/scripts/monitor", "server/scripts/action"})
            fs::create_directories(root_ + "/" + d);
        registry_ = dir_ / "registry.ini";
        // Both registry sections name the same RootDirectory, so the service and the console
        // resolve to the one tree under root_.
        wdl::test::writeFile(
            registry_,
            "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nRootDirectory=" + root_ +
                "\r\n[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline "
                "Client]\r\nRootDirectory=" +
                root_ + "\r\n");
        // New items check every 5 seconds and notify nobody.
        std::string tree = "[2]\r\nDisplayName=\r\nInterval=5\r\nErrors2Failure=3\r\n";
        for (const char* n : {"NotifyMailOffline", "NotifyMailOnline", "NotifyNetworkOffline",
                              "NotifyNetworkOnline", "NotifySmsOffline", "NotifySmsOnline"})
            tree += std::string(n) + "_Enabled=0\r\n";
        // Node 1 is the tree's root, of type 1; the item the console adds goes beneath it.
        tree += "[1]\r\nDisplayName=Root\r\nType=1\r\n[GuiLog]\r\nMaxEntries=500\r\n";
        wdl::test::writeFile(root_ + "/server/cfg/config.wdf", tree);
        // Sets WDL_REGISTRY in this process as well, so ConsoleDocument::Open below reads the
        // registry written above. The variable stays set as long as env_ holds it.
        env_ = std::make_unique<wdl::test::ScopedEnv>("WDL_REGISTRY", registry_);
        // From here on, dialogs and message boxes go to seam_. That lets its onDialog handlers
        // answer them and lets messages be inspected.
        UiSeam::set(&seam_);
    }
    void TearDown() override {
        // The window was built from *doc_, so it must go before the document. The seam is cleared
        // only after both are gone.
        win_.reset();
        doc_.reset();
        UiSeam::set(nullptr);
        // pid() is not above zero when the test skipped before StartService. SIGTERM is followed
        // by a wait of up to 60 seconds for the service to exit.
        if (service_.pid() > 0) {
            service_.signal(SIGTERM);
            service_.wait(60s);
        }
    }

    void StartService() {
        const std::string out = dir_ / "service-output.txt";
        // Without --fork, unshare execs sh in the new network namespace, and exec then replaces sh
        // with wdlsrvc. The pid held by service_ is therefore the service's own, and SIGTERM
        // reaches it. PATH gains /usr/sbin and /sbin so ip is found.
        const std::string script = "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up && exec '" +
                                   wdl::test::binDir() + "/wdlsrvc' --foreground";
        // The child's output goes to `out`, and the readiness check below reads it. NOTIFY_SOCKET
        // is passed empty to the child.
        ASSERT_TRUE(service_.start({"unshare", "--net", "sh", "-c", script},
                                   {{"WDL_REGISTRY", registry_}, {"NOTIFY_SOCKET", ""}}, out));
        // Polls the output file for up to 90 seconds for "Status: Running". If it never appears,
        // the whole output is printed with the failure.
        ASSERT_TRUE(wdl::test::waitUntil(
            [&] { return wdl::test::readFile(out).find("Status: Running") != std::string::npos; },
            90s))
            << wdl::test::readFile(out);
    }

    // Ticks the window as its timer would, until `done` holds.
    template <class F> bool TickUntil(F done, std::chrono::seconds limit) {
        // Each attempt does three things: a tick (the real timer is stopped in the test), a pass
        // of the event loop so model and log changes land, then the check. After a false check it
        // sleeps 300 ms, and waitUntil retries until `limit` runs out.
        return wdl::test::waitUntil(
            [&] {
                win_->tick();
                QCoreApplication::processEvents();
                if (done()) return true;
                wdl::test::sleepMs(300);
                return false;
            },
            limit);
    }
    // Looks the row up by node id on every call, not by a fixed row number. It returns an empty
    // QString when no row has that id, so comparisons fail instead of crashing.
    QString Cell(int32_t id, int column) {
        for (int r = 0; r < win_->items().rowCount(); ++r)
            if (win_->items().node(r)->id == id)
                return win_->items()
                    .data(win_->items().index(r, column), Qt::DisplayRole)
                    .toString();
        return {};
    }
    // Checks only the top-level items of the log pane, and only as a substring of column 0.
    bool LogHas(const QString& text) {
        for (int i = 0; i < win_->log()->topLevelItemCount(); ++i)
            if (win_->log()->topLevelItem(i)->text(0).contains(text)) return true;
        return false;
    }

    // Members are destroyed in reverse order: win_ before doc_, then the seam and the child
    // process, with the temporary directory last.
    wdl::test::TempDir dir_{"wdlconsolesrv"};
    std::string root_, registry_;
    std::unique_ptr<wdl::test::ScopedEnv> env_;
    wdl::test::ChildProcess service_;
    TestSeam seam_;
    std::unique_ptr<ConsoleDocument> doc_;
    std::unique_ptr<CMainFrame> win_;
};

TEST_F(ConsoleWithService, AnItemAddedInTheConsoleIsPingedAndRenamed) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    doc_ = ConsoleDocument::Open();
    ASSERT_NE(doc_, nullptr);
    // The preferences file lives in the temporary directory, so the test leaves no preferences
    // behind.
    win_ = std::make_unique<CMainFrame>(*doc_, PageContext{root_, dir_ / "wrdprefs.ini"});
    // With the timer stopped, only TickUntil drives refreshes, which keeps the polling under the
    // test's control.
    win_->refreshTimer().stop();
    win_->show();

    // This handler runs when addServer opens the sheet. It registers the PingDialog handler before
    // chooseMonitor, because choosing the monitor opens that dialog.
    seam_.onDialog<ItemSheet>([&](ItemSheet& sheet) {
        auto* general = dynamic_cast<CPropPageServerProps*>(sheet.page(0));
        ASSERT_NE(general, nullptr);
        general->displayName()->setText("Loopback");
        seam_.onDialog<PingDialog>([](PingDialog& ping) {
            ping.server()->setText("127.0.0.1");
            ping.accept();
        });
        general->monitor()->setCurrentText("Icmp Ping");
        general->chooseMonitor("Icmp Ping");
        sheet.accept();
    });
    win_->addServer();
    // Exactly one row is expected. On failure, the texts of any messages the seam caught are
    // printed.
    ASSERT_EQ(win_->items().rowCount(), 1) << testing::PrintToString(seam_.texts());
    const int32_t id = win_->items().node(0)->id;
    // A newly added item shows "Unknown" until its first check.
    EXPECT_EQ(Cell(id, ColResult), "Unknown");
    // The whole row 0 is selected before monitorNow is called.
    win_->list()->selectionModel()->select(win_->items().index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    win_->monitorNow();

    // Allows up to 120 seconds for the service to ping the loopback. On timeout, both the Result
    // and the Response cells are printed.
    ASSERT_TRUE(TickUntil([&] { return Cell(id, ColResult) == "Success"; }, 120s))
        << Cell(id, ColResult).toStdString() << " / " << Cell(id, ColResponse).toStdString();
    EXPECT_TRUE(Cell(id, ColResponse).startsWith("Reply from 127.0.0.1: "))
        << Cell(id, ColResponse).toStdString();
    // Log lines take the form "[display name] : response", so this finds the first reply under the
    // original name.
    EXPECT_TRUE(LogHas("[Loopback] : Reply from 127.0.0.1"));

    win_->setActivePane(Pane::List);
    // The second sheet, opened by properties(), changes only the display name.
    seam_.onDialog<ItemSheet>([](ItemSheet& sheet) {
        dynamic_cast<CPropPageServerProps*>(sheet.page(0))->displayName()->setText("Loopback renamed");
        sheet.accept();
    });
    win_->properties();
    win_->monitorNow();
    ASSERT_TRUE(
        TickUntil([&] { return LogHas("[Loopback renamed] : Reply from 127.0.0.1"); }, 120s));
    EXPECT_EQ(Cell(id, ColName), "Loopback renamed");
    // The streamed message is evaluated only on failure, and failure means the list is non-empty,
    // so front() is valid there.
    EXPECT_TRUE(seam_.messages.empty()) << seam_.texts().front();
}

} // namespace
} // namespace wdl::console
