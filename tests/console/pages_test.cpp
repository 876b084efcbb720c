/*
 * Drives the General page of the Server Properties sheet through the window fixture, and checks
 * what the page refuses, what it lets through and what reaches the configuration node. Each test
 * opens a sheet on the Mail node through WithPage, types into the page's widgets, and uses seam_
 * to answer any dialog that opens and to collect the message texts shown. Checks made after
 * WithPage read the node back, so they see only what an accepted sheet wrote. Tests that change
 * the shared ExtraPages or SetupDialogs registries put them back after the sheet has closed. The
 * last two tests cover the notice preferences file and opening links through whatever xdg-open is
 * first on PATH.
 */
#include "ini/profile.h"
#include "tests/console/ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>

#include <utility>

#include <sys/stat.h>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::readFile;
using wdl::test::writeFile;

// Adds one helper to WindowFixture that gives a test the live sheet and its General page, so the
// test can act on them while the sheet is open.
class PagesTest : public WindowFixture {
  protected:
    // The General page of a sheet on Mail, driven by `drive`, then OK or
    // Cancel as `drive` leaves it.
    void WithPage(const std::function<void(ItemSheet&, CPropPageServerProps&)>& drive) {
        // The sheet lives on the stack and is destroyed when WithPage returns, so `drive` must do
        // all of its work on the sheet before then; the context carries the fixture's temporary
        // directory and preferences path.
        ItemSheet sheet(win_.get(), "Server Properties", *Node(kMail), {dir_.path(), prefs_});
        // Page 0 must be the General page; if the cast fails, ASSERT_NE returns from WithPage
        // only, so `drive` is never called and the caller's later checks still run.
        auto* page = dynamic_cast<CPropPageServerProps*>(sheet.page(0));
        ASSERT_NE(page, nullptr);
        drive(sheet, *page);
    }
};

// Each accept meets one bad field in turn: -3 is outside 5..9999, then the name is empty, then the
// monitor is "<select>". Each refusal shows one message and keeps the dialog open, so the result
// stays at QDialog's initial Rejected.
TEST_F(PagesTest, LeaveMessagesKeepThePage) {
    WithPage([&](ItemSheet& sheet, CPropPageServerProps& page) {
        EXPECT_EQ(page.monitor()->currentText(), "Icmp Ping");
        page.interval()->setText("-3");
        sheet.accept();
        page.interval()->setText("60");
        page.displayName()->setText("");
        sheet.accept();
        page.displayName()->setText("mail");
        page.monitor()->setCurrentText("<select>");
        sheet.accept();
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        EXPECT_EQ(seam_.texts(),
                  (std::vector<std::string>{"Please enter an integer between 5 and 9999.",
                                            "DisplayName field is required",
                                            "Monitor field is required"}));
    });
    // The name is unchanged because none of the three refused accepts applied anything to the
    // node.
    EXPECT_EQ(Node(kMail)->DisplayName, "Mail");
}

TEST_F(PagesTest, PagesAddedLaterAreReachedOnlyPastAValidGeneralPage) {
    struct Later : SheetPage {
        explicit Later(ConfigNode& n) : node(n) {}
        void applyPage() override { node.RestartThisService = "applied"; }
        ConfigNode& node;
    };
    // Only this page after the General one; the console's own come back after.
    const auto own = std::exchange(ItemSheet::ExtraPages(), {});
    // A factory gets the node and the page context, sets the tab title through the reference and
    // returns the new page.
    ItemSheet::ExtraPages().push_back([](ConfigNode& node, const PageContext&, QString& title) {
        title = "Later";
        return new Later(node);
    });
    WithPage([&](ItemSheet& sheet, CPropPageServerProps& page) {
        ASSERT_EQ(sheet.tabs()->count(), 2);
        EXPECT_EQ(sheet.tabs()->tabText(1), "Later");
        // Zero is outside 1..9999, so leaving the General page is refused and the current tab
        // stays 0; with "4" the same tab change goes through.
        page.errors()->setText("0");
        sheet.tabs()->setCurrentIndex(1);
        EXPECT_EQ(sheet.tabs()->currentIndex(), 0);
        page.errors()->setText("4");
        sheet.tabs()->setCurrentIndex(1);
        EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
        // Accept applies both pages: General writes Errors2Failure = 4 and Later's applyPage
        // writes "applied"; both are checked after the sheet is gone.
        sheet.accept();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    });
    // The registry is restored before the checks, so later tests get the console's own pages back
    // even when a check here fails.
    ItemSheet::ExtraPages() = own;
    EXPECT_EQ(seam_.texts(),
              std::vector<std::string>{"Please enter an integer between 1 and 9999."});
    EXPECT_EQ(Node(kMail)->Errors2Failure, 4);
    EXPECT_EQ(Node(kMail)->RestartThisService, "applied");
}

TEST_F(PagesTest, ACancelledSetupKeepsTheLastConfirmedType) {
    // A setup dialog that the user cancels, as the Disk Space one would be.
    SetupDialogs()["Disk Space"] = [](QWidget* parent, NodeConfig&, const MonitorEntry&,
                                      const PageContext&) {
        QDialog d(parent);
        d.setWindowTitle("Disk Space");
        // exec goes through UiSeam, so the handler the test registered answers the dialog instead
        // of a modal loop.
        return UiSeam::get().exec(d) == QDialog::Accepted;
    };
    WithPage([&](ItemSheet& sheet, CPropPageServerProps& page) {
        page.displayName()->clear();
        seam_.onDialog<PingDialog>([](PingDialog& d) {
            EXPECT_EQ(d.windowTitle(), "ICMP/Ping properties");
            EXPECT_EQ(d.server()->text(), "127.0.0.1"); // a ping item shows its own values
            d.server()->setText("\\\\gateway");
            d.count()->setText("9");
            // A count of 9 is outside 1..8, so the dialog stays open with one message; this is the
            // only message the test expects.
            d.accept(); // refused: 1 to 8
            d.count()->setText("2");
            d.accept();
        });
        page.chooseMonitor("Icmp Ping");
        EXPECT_EQ(page.displayName()->text(), "\\\\gateway - Icmp Ping");
        seam_.onDialog<QDialog>([](QDialog& d) { d.reject(); });
        // The rejected Disk Space setup, and then an entry that matches nothing, both leave the
        // type at the Icmp Ping that was confirmed last.
        page.chooseMonitor("Disk Space");
        page.chooseMonitor("no such entry");
        sheet.accept();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    });
    SetupDialogs().erase("Disk Space");
    EXPECT_EQ(seam_.texts(), std::vector<std::string>{"Please enter an integer between 1 and 8."});
    ConfigNode* mail = Node(kMail);
    // Type 10 is the Icmp Ping type, the same one ComboTextFor(10) names.
    EXPECT_EQ(mail->Type, 10);
    // Applying the page drops the leading backslashes from the server, while the display name
    // keeps them.
    EXPECT_EQ(mail->ParamServer, "gateway");
    // Param[1] holds the ping count, as ApplyPing also stores it.
    EXPECT_EQ(mail->Param[1], "2");
    EXPECT_EQ(mail->DisplayName, "\\\\gateway - Icmp Ping");
}

// A new sheet takes typing at once in its first field, and every underlined
// letter of the General page reaches its field, also where a note stands
// beside the field.
TEST_F(PagesTest, TheSheetOpensOnItsFirstFieldAndLettersReachTheFields) {
    WithPage([&](ItemSheet& sheet, CPropPageServerProps& page) {
        // The first field has the focus before the sheet is even shown.
        EXPECT_EQ(sheet.focusWidget(), page.monitor());
        // The sheet must be shown and active before Alt key clicks are delivered as shortcuts.
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        const std::pair<Qt::Key, QWidget*> letters[] = {{Qt::Key_E, page.interval()},
                                                        {Qt::Key_C, page.errors()},
                                                        {Qt::Key_D, page.displayName()},
                                                        {Qt::Key_M, page.monitor()}};
        // Each key is sent to whichever widget holds the focus at that moment, so every shortcut
        // is tried from the field the previous one reached.
        for (const auto& [key, field] : letters) {
            QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), field)
                << QKeySequence(key).toString().toStdString();
        }
        sheet.reject();
    });
}

TEST_F(PagesTest, NoticesAndTheirPreferences) {
    // "Process running": its notice, then the preset's dialog, cancelled.
    auto choose = [&] {
        WithPage([&](ItemSheet& sheet, CPropPageServerProps& page) {
            // After the notice, the preset's own dialog opens; it is rejected so nothing is
            // configured.
            seam_.onDialog<QDialog>([](QDialog& d) { d.reject(); });
            page.chooseMonitor("Process running");
            sheet.reject();
        });
    };
    // Escape closes the notice without OK, so the checked box is never saved and no preferences
    // file is created.
    seam_.onDialog<NoticeDialog>([](NoticeDialog& d) {
        d.dontShow()->setChecked(true);
        QTest::keyClick(&d, Qt::Key_Escape); // closed without OK: nothing written
    });
    choose();
    EXPECT_FALSE(std::filesystem::exists(prefs_));

    seam_.onDialog<NoticeDialog>([](NoticeDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Orvanta Wardline");
        d.dontShow()->setChecked(true);
        d.accept();
    });
    choose();
    // Accepting with the box checked writes a one-key INI file with CRLF line ends.
    EXPECT_EQ(readFile(prefs_), "[Orvanta Wardline]\r\nMsgWmiProcesses=1\r\n");
    choose(); // never again: an unexpected dialog would fail the test

    // Writes a file that already suppresses the Event Log notice; ClearCache makes the next read
    // load this file rather than an earlier cached copy.
    writeFile(prefs_, "[Orvanta Wardline]\r\nMsgEventLog=1\r\n");
    ini::ClearCache();
    // No NoticeDialog handler is set here, so the check is that choosing Event Log shows no
    // notice.
    WithPage([&](ItemSheet& sheet, CPropPageServerProps& page) {
        seam_.onDialog<QDialog>([](QDialog& d) { d.reject(); });
        page.chooseMonitor("Event Log");
        sheet.reject();
    });

    // The preferences file lies under the generic config location, which the fixture sets through
    // XDG_CONFIG_HOME.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(PreferencesFile(), config.toStdString() + "/orvanta/wrdprefs.ini");
    EXPECT_EQ(config.toStdString(), std::getenv("XDG_CONFIG_HOME"));
}

TEST_F(PagesTest, OpenLinkReachesXdgOpen) {
    const std::string bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    const std::string got = dir_ / "opened.txt";
    // The fake xdg-open writes each of its arguments on its own line to opened.txt.
    writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + got + "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    {
        wdl::test::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
        EXPECT_GT(OpenLink(kSupportPage), 32);
        // The opener runs asynchronously, so the test waits first for the file to appear and then
        // for the script to finish writing it.
        EXPECT_TRUE(wdl::test::waitUntil([&] { return std::filesystem::exists(got); },
                                         std::chrono::seconds(10)));
        wdl::test::waitUntil([&] { return readFile(got).size() > 0; }, std::chrono::seconds(10));
        EXPECT_EQ(readFile(got), std::string(kSupportPage) + "\n");
        // A local file that does not exist gives code 2.
        EXPECT_EQ(OpenLink(QString::fromStdString(dir_ / "no-such-report.html")), 2);
        std::filesystem::remove(got);
        // onlineSupport opens the support page through the same path and shows no message when
        // that works.
        win_->onlineSupport();
        EXPECT_TRUE(wdl::test::waitUntil([&] { return readFile(got).size() > 0; },
                                         std::chrono::seconds(10)));
        EXPECT_TRUE(seam_.messages.empty());
    }
    {
        // PATH names an empty directory, so no xdg-open is found; OpenLink gives 31 and
        // onlineSupport shows that failure as one message.
        wdl::test::ScopedEnv path("PATH", dir_ / "empty");
        EXPECT_EQ(OpenLink(kSupportPage), 31);
        win_->onlineSupport();
        ASSERT_EQ(seam_.messages.size(), 1u);
        EXPECT_EQ(seam_.texts()[0], "Unable to open hyperlink:\n\nThere is no application "
                                    "associated\nwith the given filename extension.");
    }
    EXPECT_EQ(HyperlinkFailure(2),
              "Unable to open hyperlink:\n\nThe specified file was not found.");
    // A code with no known meaning is shown with its number.
    EXPECT_EQ(HyperlinkFailure(77), "Unable to open hyperlink:\n\nUnknown Error (77) occurred.");
}

} // namespace
} // namespace wdl::console
