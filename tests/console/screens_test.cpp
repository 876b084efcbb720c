// Every window of the console as a new administrator meets it, drawn by a
// real X server with real fonts on a 1366x768 screen: each must fit the
// screen less a panel and a title bar, show every field's text and every
// page title whole, and let each underlined letter reach a field. One
// picture per window and page goes to build/artefacts/console/ to be looked
// at.
#include "config/monitor_types.h"
#include "console/ui/action_pages.h"
#include "console/ui/options_pages.h"
#include "console/ui/report_dialog.h"
#include "console/ui/setup_dialogs.h"
#include "tests/console/screens_display.h"
#include "tests/console/ui_fixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <filesystem>
#include <functional>
#include <memory>

namespace wdl::console {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The usable screen: a panel and a title bar take 60 of 768 pixels.
constexpr int kScreenWidth = 1366, kUsableHeight = 708, kTitleBar = 30;

// Each test shows real windows; Look measures one window and saves its picture, and the two
// helpers open dialogs and walk the pages of sheets.
class ScreensTest : public WindowFixture {
  protected:
    void SetUp() override {
        // NoDisplayReason is set when no X server could be had, so every test skips before the
        // fixture builds the window.
        if (!NoDisplayReason().empty()) GTEST_SKIP() << NoDisplayReason();
        WindowFixture::SetUp();
        fs::create_directories(WDL_ARTEFACTS_DIR);
    }

    // Checks `w` as it is shown now and keeps its picture as `name`.png.
    void Look(QWidget& w, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        // Pending events are processed first, so layouts and sizes have settled before they are
        // measured.
        QCoreApplication::processEvents();
        EXPECT_LE(w.width(), kScreenWidth);
        // The window plus its title bar must fit the 708 usable pixels.
        EXPECT_LE(w.height() + kTitleBar, kUsableHeight);
        for (QLabel* label : w.findChildren<QLabel*>()) {
            if (!label->isVisible()) continue;
            // "&&" is a literal ampersand and "& " underlines nothing, so only labels with a real
            // underlined letter must have a buddy field.
            if (!label->text().contains(QRegularExpression(QStringLiteral("&[^& ]")))) continue;
            EXPECT_NE(label->buddy(), nullptr) << "no field for " << label->text().toStdString();
        }
        for (QLineEdit* e : w.findChildren<QLineEdit*>()) {
            // Non-Normal echo modes draw dots instead of the text, so their text width says
            // nothing about clipping.
            if (!e->isVisible() || e->echoMode() != QLineEdit::Normal) continue;
            if (!e->hasFrame()) continue; // the edit of a spin box or picker sizes itself
            // The frame and the text margins take about 8 pixels.
            EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), e->width() - 8)
                << e->objectName().toStdString() << " clips \"" << e->text().toStdString() << "\"";
        }
        for (QTabBar* bar : w.findChildren<QTabBar*>()) {
            if (!bar->isVisible() || bar->count() == 0) continue;
            // If the right edge of the last tab lies within the bar, no page title is cut off.
            EXPECT_LE(bar->tabRect(bar->count() - 1).right(), bar->width())
                << "page titles clipped";
        }
        QString file = name;
        // Each run of other characters becomes one dash, e.g. "setup disk space" is saved as
        // "setup-disk-space.png".
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString path = QString::fromStdString(WDL_ARTEFACTS_DIR) + QLatin1Char('/') + file +
                             QStringLiteral(".png");
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }

    // A dialog at the size it opens with.
    void LookAtDialog(QDialog& d, const QString& name) {
        d.show();
        Look(d, name);
        d.hide();
    }

    // A sheet: it opens on the first field of its first page, then each page.
    void LookAtSheet(QDialog& sheet, QTabWidget& tabs, const QString& name) {
        sheet.show();
        // After show, the focus must sit inside page 0.
        QWidget* first = sheet.focusWidget();
        EXPECT_TRUE(first && tabs.widget(0)->isAncestorOf(first))
            << name.toStdString() << " opens with the focus on "
            << (first ? first->metaObject()->className() : "nothing");
        for (int i = 0; i < tabs.count(); ++i) {
            // A page that fails its own checks can refuse to be left; the ASSERT then stops the
            // test instead of saving the wrong page's picture.
            tabs.setCurrentIndex(i);
            ASSERT_EQ(tabs.currentIndex(), i) << "a page refused to be left";
            Look(sheet, QStringLiteral("%1 %2 %3").arg(name).arg(i + 1).arg(tabs.tabText(i)));
        }
        sheet.hide();
    }

    PageContext Context() { return {dir_.path(), prefs_}; }
};

TEST_F(ScreensTest, TheScreenIsTheSmallestTheConsoleIsMadeFor) {
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    // The main window is sized to the usable height less its title bar, the largest it can be on
    // this screen.
    win_->resize(kScreenWidth, kUsableHeight - kTitleBar);
    Look(*win_, QStringLiteral("main window"));
}

TEST_F(ScreensTest, SheetsAndTheirDialogs) {
    ItemSheet item(win_.get(), QStringLiteral("Server Properties"), *Node(kMail), Context());
    LookAtSheet(item, *item.tabs(), QStringLiteral("Server Properties"));

    std::unique_ptr<GlobalSheet> options(MakeOptionsSheet(win_.get(), doc_->store()));
    LookAtSheet(*options, *options->tabs(), QStringLiteral("Options"));
    std::unique_ptr<GlobalSheet> notification(MakeNotificationSheet(win_.get(), doc_->store()));
    LookAtSheet(*notification, *notification->tabs(), QStringLiteral("Notification Setup"));

    // One list of two addresses is shown by each of the three recipient dialogs.
    std::string list = "admin@example.org;oncall@example.org";
    const std::pair<RecipientKind, const char*> recipients[] = {
        {RecipientKind::Email, "recipients e-mail"},
        {RecipientKind::Network, "recipients network"},
        {RecipientKind::Sms, "recipients sms"}};
    for (const auto& [kind, name] : recipients) {
        CRecipientDialog d(win_.get(), kind, list);
        LookAtDialog(d, QString::fromLatin1(name));
    }
    const std::pair<FormatKind, const char*> formats[] = {{FormatKind::Email, "format e-mail"},
                                                          {FormatKind::Sms, "format sms"},
                                                          {FormatKind::Network, "format network"}};
    for (const auto& [kind, name] : formats) {
        CMessageFormatDialog d(win_.get(), doc_->store(), kind);
        LookAtDialog(d, QString::fromLatin1(name));
    }
    SmtpSettings smtp;
    SmtpLogonDialog logon(win_.get(), smtp, dir_.path());
    LookAtDialog(logon, QStringLiteral("smtp log on"));
    CReportDialog report(win_.get(), 0, *doc_);
    LookAtDialog(report, QStringLiteral("report"));
    FolderDialog folder(win_.get(), QStringLiteral("New Folder"), QStringLiteral("Web servers"));
    LookAtDialog(folder, QStringLiteral("folder"));
    NoticeDialog notice(win_.get(), QString::fromUtf8(NoticeText(NoticeKind::Scripts)));
    LookAtDialog(notice, QStringLiteral("notice"));
}

TEST_F(ScreensTest, MonitorSetupDialogsWithTheirDefaults) {
    const std::string root = dir_.path();
    // A default NodeConfig, so every setup dialog opens with its defaults; every maker shares it
    // by reference.
    NodeConfig copy;
    using Make = std::function<std::unique_ptr<QDialog>()>;
    const std::vector<std::pair<const char*, Make>> dialogs = {
        {"setup ping", [&] { return std::make_unique<PingDialog>(nullptr, copy); }},
        {"setup tcp",
         [&] { return std::make_unique<TcpDialog>(nullptr, copy, MonitorTcpIp, root); }},
        {"setup pop3",
         [&] { return std::make_unique<TcpDialog>(nullptr, copy, MonitorPop3, root); }},
        {"setup smtp",
         [&] { return std::make_unique<TcpDialog>(nullptr, copy, MonitorSmtp, root); }},
        {"setup http", [&] { return std::make_unique<HttpDialog>(nullptr, copy, root); }},
        {"setup ftp", [&] { return std::make_unique<FtpDialog>(nullptr, copy, root); }},
        {"setup rsh", [&] { return std::make_unique<RshDialog>(nullptr, copy, root); }},
        {"setup disk space",
         [&] { return std::make_unique<DiskSpaceDialog>(nullptr, copy, root); }},
        {"setup service", [&] { return std::make_unique<ServiceDialog>(nullptr, copy, root); }},
        {"setup file existence",
         [&] { return std::make_unique<FileExistenceDialog>(nullptr, copy, root); }},
        {"setup event log", [&] { return std::make_unique<EventLogDialog>(nullptr, copy, root); }},
        {"setup odbc",
         [&] {
             return std::make_unique<OdbcDialog>(nullptr, copy, MonitorOdbc,
                                                 QStringLiteral("Database - ODBC"), root);
         }},
        {"setup oracle", [&] { return std::make_unique<OracleDialog>(nullptr, copy, root); }},
        {"setup vbscript",
         [&] { return std::make_unique<VbScriptDialog>(nullptr, copy, copy, root); }},
    };
    // Each dialog is made fresh and destroyed at the end of its pass.
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> d = make();
        LookAtDialog(*d, QString::fromLatin1(name));
    }
    for (const char* preset : {"disks", "exchange", "process", "printer", "groups"}) {
        // FindPreset's result is dereferenced without a check, so each of the five names must be a
        // known preset.
        PresetDialog d(nullptr, *FindPreset(preset));
        LookAtDialog(d, QStringLiteral("preset %1").arg(QString::fromLatin1(preset)));
    }
}

} // namespace
} // namespace wdl::console
