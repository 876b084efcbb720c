// The Options and Notification Setup sheets, the message format dialog,
// the item sheet's action pages and the report dialog, through their real
// widgets on the sample tree.
#include "config/globals.h"
#include "config/profile.h"
#include "config/secrets.h"
#include "console/report/report.h"
#include "console/rules/options_rules.h"
#include "console/ui/action_pages.h"
#include "console/ui/options_pages.h"
#include "console/ui/report_dialog.h"
#include "tests/console/ui_fixture.h"
#include "tests/support/harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>

#include <filesystem>

#include <sys/stat.h>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::readFile;

// Fixture for the sheet tests. Its helpers read back sections of the tree file and drive a
// GlobalSheet's tabs, while the inherited seam_, win_ and doc_ members run the dialogs and hold
// the sample tree.
class OptionsTest : public WindowFixture {
  protected:
    // The key lines of a section of the tree file, as they stand.
    std::string Section(const std::string& name) {
        // The whole file is read on each call, so it sees what the sheet under test has just
        // written. Example: in "[A]\r\nx=1\r\n[B]\r\n" the header ends at 5 and the next "\r\n["
        // is at 8, so the result is "x=1\r\n".
        const std::string text = TreeFileText();
        const std::string head = "[" + name + "]\r\n";
        const size_t at = text.find(head);
        if (at == std::string::npos) return "<none>";
        const size_t from = at + head.size();
        const size_t end = text.find("\r\n[", from);
        // end + 2 keeps the CRLF that closes the last key line. With no later header, the section
        // runs to the end of the file.
        return text.substr(from, end == std::string::npos ? std::string::npos : end + 2 - from);
    }
    // Shows a sheet's tab as the user would, so its page reads its section.
    static void ShowTab(GlobalSheet& sheet, int i) {
        sheet.show();
        sheet.tabs()->setCurrentIndex(i);
        // Lets the events queued by showing the sheet and switching tabs be handled before the
        // caller inspects the page.
        QCoreApplication::processEvents();
    }
    template <class P> static P* PageOf(GlobalSheet& sheet, int i) {
        // A null result means the tab holds a different page class, and the check records that as
        // a failure of the calling test.
        auto* p = dynamic_cast<P*>(sheet.page(i));
        EXPECT_NE(p, nullptr);
        return p;
    }
};

// Drives all three tabs of the Options sheet, each with one refusal, then checks the general,
// logging and down-time sections written on the final accept.
TEST_F(OptionsTest, OptionsSheetWritesTheThreeSectionsItShowed) {
    seam_.onDialog<GlobalSheet>([this](GlobalSheet& s) {
        ShowTab(s, 0);
        auto* g = PageOf<CPropPageGlobalGeneral>(s, 0);
        // 999999 is the top of the range named by the refusal message, so it is accepted and later
        // stored as Interval=999999.
        g->interval->setText("999999");
        g->errors->setText("0");
        // Leaving the general page is refused while Errors2Failure is 0. The first recorded
        // message is the range message, and the tab stays at 0.
        ShowTab(s, 1); // refused: errors out of range
        EXPECT_EQ(s.tabs()->currentIndex(), 0);
        g->errors->setText("12");
        // After this, the general section must hold both NotifyMailOnline_Enabled=1 and
        // NotifyMailOffline_Enabled=1.
        g->mailOnline->setChecked(true);
        ShowTab(s, 1);
        auto* d = PageOf<CPropPageGlobalDownTimes>(s, 1);
        // "Never" hides the days and the date, and disables the rest.
        EXPECT_TRUE(d->never->isChecked());
        EXPECT_FALSE(d->daysGroup->isVisible());
        EXPECT_FALSE(d->hours->isEnabled());
        // Weekly is stored as RepeatInterval=2. The date stays hidden, and its stored DownDate of
        // 1700000000 is written back unchanged.
        d->weekly->setChecked(true);
        EXPECT_TRUE(d->daysGroup->isVisible());
        EXPECT_FALSE(d->date->isVisible());
        // days[0] and days[6] come out as Monday=1 and Sunday=1; every other day is stored as 0.
        d->days[0]->setChecked(true);
        d->days[6]->setChecked(true);
        // The new time of day is stored as local 03:30 on 1 January 1970. It is compared below
        // through LocalTime, so the check follows the test's time zone.
        d->start->setTime(QTime(3, 30));
        d->hours->setText("5");
        ShowTab(s, 2);
        auto* l = PageOf<CPropPageGlobalLogging>(s, 2);
        l->path->setText("logs");
        // A relative path is refused on accept with kLogPathNotUnc under a Critical icon, and the
        // sheet's result stays Rejected.
        s.accept(); // refused: not a UNC or absolute path
        EXPECT_EQ(s.result(), QDialog::Rejected);
        // Unchecking logging disables the path field. Logging is checked again before the browse
        // so that the path can be set.
        l->enabled->setChecked(false);
        EXPECT_FALSE(l->path->isEnabled());
        l->enabled->setChecked(true);
        // The queued name is what the browse button receives as the chosen folder, and the page
        // appends one trailing slash to it.
        seam_.files.push_back("/var/log/wardline");
        l->browse->click();
        EXPECT_EQ(l->path->text(), "/var/log/wardline/");
        l->size->setText("128");
        // A checked stop box is stored as BackupIfNeeded=0 in the FileLog section.
        l->stop->setChecked(true);
        s.accept();
    });
    // The handler registered above runs while the sheet is open, so its writes are done by the
    // time trigger returns.
    win_->action(CmdOptions)->trigger();
    EXPECT_EQ(seam_.texts(), (std::vector<std::string>{
                                 "Please enter an integer between 1 and 999999.", kLogPathNotUnc}));
    EXPECT_EQ(seam_.messages[1].icon, QMessageBox::Critical);
    // The general page's section is named "2". Each expected line is searched for rather than
    // compared whole, since the section holds other keys too.
    const std::string general = Section("2");
    for (const char* line : {"Interval=999999\r\n", "Errors2Failure=12\r\n",
                             "NotifyMailOnline_Enabled=1\r\n", "NotifyMailOffline_Enabled=1\r\n"})
        EXPECT_NE(general.find(line), std::string::npos) << line << general;
    // The tree's stamp stays: only the default node was written.
    EXPECT_EQ(Section("FileLog"),
              "Enabled=1\r\nPath=/var/log/wardline/\r\nMaxSizeKB=128\r\nBackupIfNeeded=0\r\n");
    const int64_t start = wdl::test::LocalTime(1970, 1, 1, 3, 30, 0);
    EXPECT_EQ(Section("DownTimes"),
              "RepeatInterval=2\r\nMonday=1\r\nTuesday=0\r\nWednesday=0\r\nThursday=0\r\n"
              "Friday=0\r\nSaturday=0\r\nSunday=1\r\nStartDownTime=" +
                  std::to_string(start) + "\r\nDownDate=1700000000\r\nDownTimeHours=5\r\n");
}

// Opens Notification Setup and accepts after showing only the first tab. The SMTP section is
// written, while the sections of the three pages never shown stay absent.
TEST_F(OptionsTest, APageNeverShownReadsAndWritesNothing) {
    const std::string before = TreeFileText();
    seam_.onDialog<GlobalSheet>([](GlobalSheet& s) {
        ShowTab(s, 0);
        s.accept();
    });
    win_->action(CmdNotificationSetup)->trigger();
    EXPECT_NE(Section("SMTP"), "<none>");
    for (const char* name : {"NetSend", "Sms", "Pager"})
        EXPECT_EQ(Section(name), "<none>") << name;
}

// Drives the e-mail page through the logon, recipient and sender checks, then reads the section
// back through ReadSmtp to see every key as stored.
TEST_F(OptionsTest, EmailPageChecksAndWritesEveryKey) {
    seam_.onDialog<GlobalSheet>([this](GlobalSheet& s) {
        ShowTab(s, 0);
        auto* p = PageOf<CPropPageGlobalSMTP>(s, 0);
        // The logon settings button stays disabled until logonRequired is checked.
        EXPECT_FALSE(p->settings->isEnabled());
        p->server->setText("127.0.0.1\nline two");
        // A line break typed into the one-line server field comes back as a space.
        EXPECT_EQ(p->server->text(), "127.0.0.1 line two");
        p->server->setText("127.0.0.1");
        p->logonRequired->setChecked(true);
        EXPECT_TRUE(p->settings->isEnabled());
        // The logon dialog's handler is registered before the click that opens it. An empty
        // account is refused with "Account name is required".
        seam_.onDialog<SmtpLogonDialog>([](SmtpLogonDialog& d) {
            EXPECT_EQ(d.password->echoMode(), QLineEdit::Password);
            d.accept(); // refused: no account name
            d.account->setText("mailer");
            d.password->setText("s3cret");
            d.accept();
        });
        p->settings->click();
        for (const char* typed : {"", "nobody", "b@x.org", "a@x.org", "b@x.org"}) {
            p->recipients.edit->setText(typed);
            p->recipients.add->click();
        }
        p->tlsMode->setCurrentIndex(2);
        p->tlsVerify->setChecked(true);
        p->sender->setText("admin");
        // Sender checks run on accept in this order: "admin" fails for lacking "@", "" fails as
        // required, and only the third accept closes the sheet.
        s.accept(); // refused: no "@"
        p->sender->setText("");
        s.accept(); // refused: empty
        p->sender->setText("wardline@x.org");
        s.accept();
    });
    win_->action(CmdNotificationSetup)->trigger();
    EXPECT_EQ(seam_.texts(),
              (std::vector<std::string>{"Account name is required", kInvalidEmailPage,
                                        "Sender has an invalid e-mail address",
                                        "E-mail address of sender is required"}));
    // The recipient and sender messages show no icon, unlike the Critical logging message in the
    // Options test.
    EXPECT_EQ(seam_.messages[1].icon, QMessageBox::NoIcon);
    EXPECT_EQ(seam_.messages[2].icon, QMessageBox::NoIcon);
    const std::string smtp = Section("SMTP");
    // The password must not appear in the tree file as typed, yet ReadSmtp below returns it as
    // "s3cret".
    EXPECT_EQ(smtp.find("s3cret"), std::string::npos) << smtp;
    SmtpSettings back;
    ReadSmtp(doc_->store(), back);
    EXPECT_EQ(back.Server, "127.0.0.1");
    EXPECT_EQ(back.Login, "mailer");
    EXPECT_EQ(back.Password, "s3cret");
    EXPECT_EQ(back.LogonRequired, 1);
    EXPECT_EQ(back.SenderEmail, "wardline@x.org");
    EXPECT_EQ(back.DefaultRecipients, "a@x.org;b@x.org;b@x.org");
    EXPECT_EQ(back.TlsMode, 2);
    EXPECT_EQ(back.TlsVerify, 1);
}

// A damaged key file must leave the password field disabled with a note. Accepting the sheet must
// leave the stored Password line exactly as it was, while other keys are still written.
TEST_F(OptionsTest, AnUnreadableKeyDisablesThePasswordAndKeepsTheStoredValue) {
    SmtpSettings smtp;
    smtp.Password = "kept";
    smtp.LogonRequired = 1;
    // The password is stored while the key is still readable, and that section text is kept for
    // comparison.
    WriteSmtp(doc_->store(), smtp);
    const std::string stored = Section("SMTP");
    // A 31-byte key, as a damaged copy would leave it.
    wdl::test::writeFile(dir_ / "server/cfg/secret.key", std::string(31, 'k'));
    // Both are cleared after the key file is replaced, so the sheet opened below works from the
    // damaged key.
    ForgetSecretKeys();
    ini::ClearCache();
    seam_.onDialog<GlobalSheet>([this](GlobalSheet& s) {
        ShowTab(s, 0);
        seam_.onDialog<SmtpLogonDialog>([](SmtpLogonDialog& d) {
            EXPECT_FALSE(d.password->isEnabled());
            EXPECT_FALSE(d.passwordNote->isHidden());
            EXPECT_EQ(d.passwordNote->text(), kKeyUnreadableText);
            d.account->setText("mailer");
            d.accept();
        });
        PageOf<CPropPageGlobalSMTP>(s, 0)->settings->click();
        s.accept();
    });
    win_->action(CmdNotificationSetup)->trigger();
    const std::string after = Section("SMTP");
    // Cuts the Password line out of a section. at + 2 skips that line's leading CRLF, so the
    // search finds its closing one.
    const auto passwordLine = [](const std::string& section) {
        const size_t at = section.find("\r\nPassword=");
        return section.substr(at, section.find("\r\n", at + 2) - at);
    };
    // The stored password line is unchanged, while the account typed into the dialog was written.
    EXPECT_EQ(passwordLine(after), passwordLine(stored));
    EXPECT_NE(after.find("Login=mailer"), std::string::npos);
    // Cleared again so later tests do not start from the damaged key's state.
    ForgetSecretKeys();
}

// NetSend keeps entries in the order typed, duplicates included. The list reads desk2, desk1,
// desk2, and removing row 1 leaves "desk2;desk2". The Sms page takes a phone number but needs an
// e-mail sender.
TEST_F(OptionsTest, NetworkAndSmsListsTakeEntriesAsTyped) {
    seam_.onDialog<GlobalSheet>([](GlobalSheet& s) {
        ShowTab(s, 1);
        auto* net = PageOf<CPropPageGlobalNetSend>(s, 1);
        for (const char* typed : {"desk2", "desk1", "desk2"}) {
            net->recipients.edit->setText(typed);
            net->recipients.add->click();
        }
        net->recipients.list->item(1)->setSelected(true);
        net->recipients.remove->click();
        ShowTab(s, 2);
        auto* sms = PageOf<CPropPageGlobalSms>(s, 2);
        sms->recipients.edit->setText("5551234");
        sms->recipients.add->click();
        sms->sender->setText("sms-sender");
        // The Sms page spells its message "email" without the hyphen, and this is the only
        // recorded message.
        s.accept(); // refused: no "@"
        sms->sender->setText("sms@x.org");
        s.accept();
    });
    win_->action(CmdNotificationSetup)->trigger();
    EXPECT_EQ(seam_.texts(), std::vector<std::string>{"Sender has an invalid email address"});
    EXPECT_EQ(Section("NetSend"), "DefaultRecipients=desk2;desk2\r\n");
    // SenderDisplayName is written even though this test never sets it.
    EXPECT_EQ(Section("Sms"), "SenderEmail=sms@x.org\r\nSenderDisplayName=Orvanta Wardline\r\n"
                              "DefaultRecipients=5551234\r\n");
}

// The format dialog writes its template when accepted, before the sheet closes. Cancelling the
// sheet afterwards keeps the template but drops the typed server name.
TEST_F(OptionsTest, MessageFormatWritesAtOnceAndSurvivesASheetCancel) {
    MessageTemplate sms;
    sms.HtmlFormat = 1;
    // The Sms template starts with HtmlFormat=1 so the test can see the Sms dialog write 0 over
    // it.
    WriteTemplate(doc_->store(), TemplateKind::Sms, sms);
    seam_.onDialog<GlobalSheet>([this](GlobalSheet& s) {
        ShowTab(s, 0);
        auto* mail = PageOf<CPropPageGlobalSMTP>(s, 0);
        seam_.onDialog<CMessageFormatDialog>([](CMessageFormatDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Message Format");
            d.subject->setText("Down: <% DISPLAYNAME %>");
            d.message->setPlainText("first line\nsecond line");
            d.html->setChecked(true);
            d.accept();
        });
        mail->format->click();
        mail->server->setText("changed");
        ShowTab(s, 2);
        seam_.onDialog<CMessageFormatDialog>([](CMessageFormatDialog& d) {
            // The Sms format dialog offers no HTML choice, and accepting it stores HtmlFormat=0.
            EXPECT_FALSE(d.html->isEnabled());
            d.accept();
        });
        PageOf<CPropPageGlobalSms>(s, 2)->format->click();
        s.reject();
    });
    win_->action(CmdNotificationSetup)->trigger();
    // A line break is stored as "||" between the lines.
    EXPECT_EQ(Section("EmailTemplate"), "Subject=Down: <% DISPLAYNAME %>\r\nHtmlFormat=1\r\n"
                                        "Message=first line||second line\r\n");
    EXPECT_NE(Section("SmsTemplate").find("HtmlFormat=0\r\n"), std::string::npos);
    EXPECT_EQ(Section("SMTP").find("changed"), std::string::npos);
    // Shown again as two lines.
    CMessageFormatDialog again(win_.get(), doc_->store(), FormatKind::Email);
    EXPECT_EQ(again.message->toPlainText(), "first line\nsecond line");
}

// Checks that no way of cancelling either sheet rewrites the tree file or shows a message, even
// after every page has been typed into.
TEST_F(OptionsTest, CancelLeavesTheFileAsItWas) {
    // Every page typed into, then Cancel, the Cancel button or Escape.
    auto typeEverywhere = [](GlobalSheet& s) {
        for (int i = 0; i < s.tabs()->count(); ++i) {
            ShowTab(s, i);
            // Only enabled fields are changed. A "7" is appended so each field differs from what
            // it read.
            for (QLineEdit* e : s.page(i)->findChildren<QLineEdit*>())
                if (e->isEnabled()) e->setText(e->text() + "7");
            for (QCheckBox* b : s.page(i)->findChildren<QCheckBox*>())
                b->toggle();
        }
    };
    // how picks the way out: 0 calls reject, 1 clicks the Cancel button, and 2 presses Escape.
    auto run = [&](int id, int how) {
        // how is captured by value; everything else is captured by reference.
        seam_.onDialog<GlobalSheet>([&, how](GlobalSheet& s) {
            typeEverywhere(s);
            if (how == 0) s.reject();
            if (how == 1)
                s.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            if (how == 2) QTest::keyClick(&s, Qt::Key_Escape);
            return;
        });
        win_->action(id)->trigger();
    };
    // A first visit leaves the read sections behind holding EXISTS.
    run(CmdOptions, 0);
    run(CmdNotificationSetup, 0);
    // The baseline is taken after the first visits, so only changes made by the runs below are
    // counted.
    const std::string before = TreeFileText();
    // The modification time shows that the file was not rewritten at all, not even with equal
    // content.
    const auto mtime = std::filesystem::last_write_time(doc_->store().treeFile);
    for (int how : {0, 1, 2}) {
        run(CmdOptions, how);
        run(CmdNotificationSetup, how);
    }
    EXPECT_EQ(TreeFileText(), before);
    EXPECT_EQ(std::filesystem::last_write_time(doc_->store().treeFile), mtime);
    // No message appears on any of the six cancels.
    EXPECT_TRUE(seam_.messages.empty()) << seam_.texts()[0];
}

// The pager page shows the stored port with its device, a stored baud rate of 31250 as current
// text, and the stored pulse setting, and writes them back.
TEST_F(OptionsTest, PagerShowsStoredPortAndKeepsTypedBaudRate) {
    PagerSettings p;
    // Port 3 is shown as COM3 with device /dev/ttyS2, one below the port number; COM5 later gives
    // /dev/ttyS4.
    p.Port = 3;
    p.BaudRate = 31250;
    p.Pulse = 1;
    WritePager(doc_->store(), p);
    seam_.onDialog<GlobalSheet>([](GlobalSheet& s) {
        ShowTab(s, 3);
        auto* page = PageOf<CPropPageGlobalPagerSettings>(s, 3);
        EXPECT_EQ(page->port->currentText(), "COM3");
        EXPECT_EQ(page->device->text(), "/dev/ttyS2");
        EXPECT_EQ(page->baud->currentText(), "31250");
        EXPECT_TRUE(page->pulse->isChecked());
        page->port->setCurrentText("COM5");
        EXPECT_EQ(page->device->text(), "/dev/ttyS4");
        // "XOn/XOff" is stored as SwFlowControl=1.
        page->swFlow->setCurrentText("XOn/XOff");
        page->prefix->setText("0");
        s.accept();
    });
    win_->action(CmdNotificationSetup)->trigger();
    // BaudRate and Pulse keep their stored values, and the port is stored as 5, its number alone.
    EXPECT_EQ(Section("Pager"), "Port=5\r\nBaudRate=31250\r\nDialPrefix=0\r\nDialString=\r\n"
                                "HwFlowControl=1\r\nSwFlowControl=1\r\nPulse=1\r\n");
}

// ---- the report dialog ----

TEST_F(OptionsTest, GenerateWritesOnePrivateReportAndOpensIt) {
    // TMPDIR points at an empty directory, so the report file can be found as its only entry.
    wdl::test::TempDir tmp;
    wdl::test::ScopedEnv env("TMPDIR", tmp.path());
    QString opened;
    seam_.onDialog<CReportDialog>([&](CReportDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Availability Report - Summary");
        // The From date starts on the mock clock's day, which is also the day whose report is
        // rebuilt below.
        EXPECT_EQ(d.from()->date(), QDate(2023, 11, 14)); // the mock clock's day
        // This opener replaces the real one and records the file it was given. While it returns
        // 33, no message appears.
        d.opener = [&](const QString& f) {
            opened = f;
            return 33;
        };
        d.accept();
    });
    win_->action(CmdReportSummary)->trigger();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        files.push_back(e.path());
    // One report yields exactly one file, readable and writable by its owner alone (mode 0600).
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(opened.toStdString(), files[0]);
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string html;
    const int64_t day = wdl::test::LocalTime(2023, 11, 14, 0, 0, 0);
    // The file must match a report generated directly for the whole local day, from 00:00:00 to
    // 86399 seconds later, with 1700000000 as the current time.
    ASSERT_TRUE(report::GenerateReport(int(report::ReportKind::Summary), doc_->root(),
                                       doc_->store().historyDir, day, day + 86399, 1700000000,
                                       html));
    EXPECT_EQ(readFile(files[0]), html);
    EXPECT_TRUE(seam_.messages.empty());

    // An opener that fails names the file it was given.
    seam_.onDialog<CReportDialog>([&](CReportDialog& d) {
        // An opener returning 31 leads to one message that starts "Unable to open hyperlink:" and
        // names the file in TMPDIR, whose name begins "fil".
        d.opener = [](const QString&) { return 31; };
        d.accept();
    });
    win_->action(CmdReportDetails)->trigger();
    ASSERT_EQ(seam_.messages.size(), 1u);
    const std::string text = seam_.texts()[0];
    EXPECT_EQ(text.rfind("Unable to open hyperlink:", 0), 0u) << text;
    EXPECT_NE(text.find(tmp.path() + "/fil"), std::string::npos) << text;
}

// ---- the item sheet's action pages ----

class ActionPagesTest : public OptionsTest {
  protected:
    // Builds a fresh ItemSheet over the mail node, checks that it has five tabs and that the tab
    // holds P, then shows that tab and runs drive. The sheet is destroyed on return, so drive must
    // finish with it there. A failed ASSERT returns from WithPage only.
    template <class P> void WithPage(int tab, const std::function<void(ItemSheet&, P&)>& drive) {
        ItemSheet sheet(win_.get(), "Server Properties", *Node(kMail), {dir_.path(), prefs_});
        ASSERT_EQ(sheet.tabs()->count(), 5);
        auto* page = dynamic_cast<P*>(sheet.page(tab));
        ASSERT_NE(page, nullptr);
        sheet.show();
        sheet.tabs()->setCurrentIndex(tab);
        drive(sheet, *page);
    }
};

// Drives the mail-offline block of the messages page through its enabling rules and recipient
// dialog, plus a network block whose dialog is cancelled.
TEST_F(ActionPagesTest, MessagesPageEnablingAndRecipientDialog) {
    // Mail offline starts enabled on the global list with no recipients of its own. Network online
    // starts disabled, with "desk1" as its own list.
    Node(kMail)->NotifyMailOffline = {1, 1, ""};
    Node(kMail)->NotifyNetworkOnline = {0, 0, "desk1"};
    WithPage<CPropPageServerMessages>(1, [&](ItemSheet& sheet, CPropPageServerMessages& p) {
        NotifyBlock& off = p.blocks[0];
        EXPECT_TRUE(off.global->isEnabled());
        // While the global list is chosen the setup button is disabled; choosing custom enables
        // it.
        EXPECT_FALSE(off.setup->isEnabled()); // global list chosen
        off.custom->click();
        EXPECT_TRUE(off.setup->isEnabled());
        // Disabling the block also disables setup and custom; clicking again restores them.
        off.enabled->click();
        EXPECT_FALSE(off.setup->isEnabled());
        EXPECT_FALSE(off.custom->isEnabled());
        off.enabled->click();
        seam_.onDialog<CRecipientDialog>([](CRecipientDialog& d) {
            EXPECT_EQ(d.windowTitle(), "E-mail Recipients");
            for (const char* typed : {"bob@x.org", "BOB", "carol", "", "al@y.org"}) {
                d.edit->setText(typed);
                d.add->click();
                EXPECT_TRUE(d.edit->text().isEmpty());
            }
            d.accept();
        });
        off.setup->click();
        seam_.onDialog<CRecipientDialog>([](CRecipientDialog& d) {
            // "x@y" is refused for the network kind with "Invalid NetBIOS name", and rejecting the
            // dialog keeps "desk1".
            d.edit->setText("x@y");
            d.add->click();
            d.reject();
        });
        // blocks[3] is the network-online block. It is enabled and switched to custom so that its
        // setup button opens the dialog above.
        p.blocks[3].enabled->click();
        p.blocks[3].custom->click();
        p.blocks[3].setup->click();
        sheet.accept();
    });
    EXPECT_EQ(seam_.texts(),
              (std::vector<std::string>{"Invalid e-mail address", "Invalid NetBIOS name"}));
    EXPECT_EQ(seam_.messages[0].icon, QMessageBox::Critical);
    const ConfigNode& n = *Node(kMail);
    EXPECT_EQ(n.NotifyMailOffline.Enabled, 1);
    EXPECT_EQ(n.NotifyMailOffline.DefaultList, 0);
    // The recipients the block stores for itself come back sorted, regardless of typing order.
    EXPECT_EQ(n.NotifyMailOffline.LocalRecipients, "al@y.org;bob@x.org");
    EXPECT_EQ(n.NotifyNetworkOnline.Enabled, 1);
    EXPECT_EQ(n.NotifyNetworkOnline.LocalRecipients, "desk1"); // dialog cancelled
}

// Enter after typing an address is OK: the typed entry is added as "&>>"
// would add it, and one that "&>>" would refuse keeps the dialog open.
TEST_F(ActionPagesTest, EnterInTheRecipientDialogKeepsTheTypedEntry) {
    std::string list = "bob@x.org";
    CRecipientDialog d(win_.get(), RecipientKind::Email, list);
    d.show();
    QApplication::setActiveWindow(&d);
    d.edit->setFocus();
    QTest::keyClicks(d.edit, "carol");
    // The refusal leaves the dialog shown and the caller's list untouched.
    QTest::keyClick(d.edit, Qt::Key_Return);
    EXPECT_FALSE(d.isHidden());
    EXPECT_EQ(seam_.texts(), std::vector<std::string>{"Invalid e-mail address"});
    EXPECT_EQ(list, "bob@x.org");
    // Typing starts from an empty edit, since the refused text was cleared. The second Return adds
    // the address and accepts the dialog.
    QTest::keyClicks(d.edit, "al@y.org");
    QTest::keyClick(d.edit, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(list, "al@y.org;bob@x.org");
    // A prefix of an entry is dropped silently, as "&>>" drops it.
    CRecipientDialog again(win_.get(), RecipientKind::Email, list);
    again.edit->setText("AL@");
    again.accept();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(list, "al@y.org;bob@x.org");
}

// Each pager block shows either its own number or the global dial string, and previews the full
// dial command.
TEST_F(ActionPagesTest, PagerBlockShowsTheDialString) {
    PagerSettings g;
    // Pulse dialling and the prefix "0" make every preview start with "ATDP0".
    g.Pulse = 1;
    g.DialPrefix = "0";
    g.DialString = "5550000";
    WritePager(doc_->store(), g);
    Node(kMail)->NotifyPagerOnline = {1, "777"};
    WithPage<CPropPageServerPager>(2, [&](ItemSheet& sheet, CPropPageServerPager& p) {
        // The offline block has no number of its own, so it shows the global dial string. Its
        // field is disabled while the block is off.
        EXPECT_EQ(p.pager[0].number->text(), "5550000");
        p.pager[0].number->setText("555\r\n0000");
        // CR and LF each become a space, so "\r\n" gives two spaces.
        EXPECT_EQ(p.pager[0].number->text(), "555  0000");
        p.pager[0].number->setText("5550000");
        EXPECT_EQ(p.pager[0].dial->text(), "ATDP05550000");
        EXPECT_FALSE(p.pager[0].number->isEnabled());
        // The online block shows its own number "777", and its preview follows edits at once.
        EXPECT_EQ(p.pager[1].dial->text(), "ATDP0777");
        p.pager[1].number->setText("1234");
        EXPECT_EQ(p.pager[1].dial->text(), "ATDP01234");
        // Enabling the offline block makes its number editable. On accept, the shown global string
        // is stored as the block's own number.
        p.pager[0].enabled->click();
        EXPECT_TRUE(p.pager[0].number->isEnabled());
        sheet.accept();
    });
    EXPECT_EQ(Node(kMail)->NotifyPagerOffline.Enabled, 1);
    EXPECT_EQ(Node(kMail)->NotifyPagerOffline.Number, "5550000");
    EXPECT_EQ(Node(kMail)->NotifyPagerOnline.Number, "1234");
}

TEST_F(ActionPagesTest, ProgramsPageRefusesLocalWindowsPaths) {
    // lines[2] and lines[3] are stored as RunVbsOffline and RunVbsOnline. Each line is enabled,
    // then checked on accept.
    WithPage<CPropPageServerPrograms>(3, [&](ItemSheet& sheet, CPropPageServerPrograms& p) {
        EXPECT_EQ(p.lines[0].enabled->text(), "&Run this program when server goes offline:");
        // Browse stays disabled until its line is enabled.
        EXPECT_FALSE(p.lines[2].browse->isEnabled());
        p.lines[2].enabled->click();
        // An enabled line with no path is refused first, with a message that begins "One or more
        // programs are enabled".
        sheet.accept();
        // A drive-letter path is refused as not UNC, and the sheet stays open.
        p.lines[2].path->setText("c:\\scripts\\a.vbs");
        sheet.accept();
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
        // Browse takes the queued file as the chosen path, exactly as given.
        seam_.files.push_back("/opt/scripts/restart.vbs");
        p.lines[2].browse->click();
        EXPECT_EQ(p.lines[2].path->text(), "/opt/scripts/restart.vbs");
        p.lines[3].enabled->click();
        // A UNC path followed by a placeholder argument passes the check as typed.
        p.lines[3].path->setText("\\\\srv\\scripts\\a.vbs <% SERVER %>");
        sheet.accept();
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    });
    const std::vector<std::string> texts = seam_.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("One or more programs are enabled", 0), 0u);
    EXPECT_EQ(texts[1].rfind("All programs must be entered as an UNC", 0), 0u);
    EXPECT_EQ(Node(kMail)->RunVbsOffline.ProgramName, "/opt/scripts/restart.vbs");
    EXPECT_EQ(Node(kMail)->RunVbsOnline.Enabled, 1);
    EXPECT_EQ(Node(kMail)->RunVbsOnline.ProgramName, "\\\\srv\\scripts\\a.vbs <% SERVER %>");
}

// The restart page proposes the host name to whichever computer field the choice uses. Choosing
// none keeps the stored names but clears the flags.
TEST_F(ActionPagesTest, RestartPageProposesTheHostAndKeepsStoredValuesOnNone) {
    Node(kMail)->ParamServer = "mailhost";
    Node(kMail)->RestartThisService = "cups;ssh";
    WithPage<CPropPageServerRestart>(4, [&](ItemSheet& sheet, CPropPageServerRestart& p) {
        // With no restart chosen, the services field is disabled.
        EXPECT_TRUE(p.none->isChecked());
        EXPECT_FALSE(p.services->isEnabled());
        // Reboot copies ParamServer into the computer field and disables the service computer
        // field. Choosing service then empties computer and fills onComputer instead.
        p.reboot->click();
        EXPECT_EQ(p.computer->text(), "mailhost");
        EXPECT_FALSE(p.onComputer->isEnabled());
        p.service->click();
        EXPECT_EQ(p.computer->text(), "");
        EXPECT_EQ(p.onComputer->text(), "mailhost");
        // An empty services field is refused with "Servicename required".
        p.services->clear();
        sheet.accept();
        p.services->setText("cups");
        // The leading backslash pair is stripped, so "other" is stored.
        p.onComputer->setText("\\\\other");
        sheet.accept();
    });
    EXPECT_EQ(seam_.texts(), std::vector<std::string>{"Servicename required"});
    EXPECT_EQ(Node(kMail)->RestartServiceOnFailure, 1);
    EXPECT_EQ(Node(kMail)->RestartThisComputer, "other");
    EXPECT_EQ(Node(kMail)->RestartThisService, "cups");

    WithPage<CPropPageServerRestart>(4, [&](ItemSheet& sheet, CPropPageServerRestart& p) {
        EXPECT_TRUE(p.service->isChecked());
        // Choosing none clears both flags on accept but leaves the computer and service names as
        // stored.
        p.none->click();
        sheet.accept();
    });
    EXPECT_EQ(Node(kMail)->RestartServiceOnFailure, 0);
    EXPECT_EQ(Node(kMail)->RebootOnFailure, 0);
    EXPECT_EQ(Node(kMail)->RestartThisComputer, "other");
    EXPECT_EQ(Node(kMail)->RestartThisService, "cups");
}

// Alt and a label's letter reach its field; Tab walks the fields in the
// order they are seen.
TEST_F(OptionsTest, KeyboardReachesTheFields) {
    // The sheet gets no parent, and the unique_ptr owns and deletes it.
    std::unique_ptr<GlobalSheet> sheet(MakeOptionsSheet(nullptr, doc_->store()));
    sheet->show();
    QApplication::setActiveWindow(sheet.get());
    auto* g = PageOf<CPropPageGlobalGeneral>(*sheet, 0);
    g->netOnline->setFocus();
    // Alt+C moves focus from netOnline to the errors field, and Alt+M then reaches interval.
    QTest::keyClick(g->netOnline, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), g->errors);
    QTest::keyClick(g->errors, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), g->interval);
    std::vector<std::string> chain;
    // Five Tab presses record the focus chain starting at interval. The object names match the key
    // names of the general section.
    for (int i = 0; i < 5; ++i) {
        chain.push_back(QApplication::focusWidget()->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(chain, (std::vector<std::string>{
                         "Interval", "Errors2Failure", "NotifyMailOffline_Enabled",
                         "NotifyMailOnline_Enabled", "NotifyNetworkOffline_Enabled"}));
}

// Every window of these pages fits a 1366x768 screen less a panel and a
// title bar, at its own preferred size.
TEST_F(ActionPagesTest, EveryWindowFitsTheSmallestScreen) {
    SmtpSettings smtp;
    std::string list = "a@b;c@d";
    std::vector<std::unique_ptr<QDialog>> windows;
    windows.emplace_back(MakeOptionsSheet(win_.get(), doc_->store()));
    windows.emplace_back(MakeNotificationSheet(win_.get(), doc_->store()));
    windows.emplace_back(std::make_unique<ItemSheet>(win_.get(), "Server Properties", *Node(kMail),
                                                     PageContext{dir_.path(), prefs_}));
    windows.emplace_back(std::make_unique<CRecipientDialog>(win_.get(), RecipientKind::Sms, list));
    windows.emplace_back(
        std::make_unique<CMessageFormatDialog>(win_.get(), doc_->store(), FormatKind::Email));
    windows.emplace_back(std::make_unique<SmtpLogonDialog>(win_.get(), smtp, dir_.path()));
    windows.emplace_back(std::make_unique<CReportDialog>(win_.get(), 0, *doc_));
    for (auto& w : windows) {
        // Tabbed windows are shown and every tab is visited, so each page has been shown once
        // before the size is measured.
        if (auto* tabs = w->findChild<QTabWidget*>()) {
            w->show();
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setCurrentIndex(i);
        }
        // The larger of the preferred and minimum sizes must fit.
        const QSize size = w->sizeHint().expandedTo(w->minimumSizeHint());
        EXPECT_LE(size.width(), 1366) << w->windowTitle().toStdString();
        // 708 is 768 less 60 pixels for the panel and title bar.
        EXPECT_LE(size.height(), 708) << w->windowTitle().toStdString();
        w->hide();
    }
}

} // namespace
} // namespace wdl::console
