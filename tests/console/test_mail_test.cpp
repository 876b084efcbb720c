// "Send Test Message" of the E-mail page: the page's unsaved settings go to
// wdltry, which sends through a real SMTP server (aiosmtpd on loopback).
#include "console/ui/options_pages.h"
#include "console/ui/try_run.h"
#include "tests/console/ui_fixture.h"
#include "tests/mail/mail_fixtures.h"
#include "tests/support/harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace wdl::console {
namespace {

using namespace test;

class TestMailTest : public WindowFixture {};

TEST_F(TestMailTest, OneMessagePerRecipientWithTheUnsavedSettings) {
    if (!mailtest::Aiosmtpd::Available()) GTEST_SKIP() << "aiosmtpd is not installed";
    mailtest::Aiosmtpd server("plain");
    ASSERT_TRUE(server.started()) << server.log();
    const std::string before = TreeFileText();
    seam_.onDialog<GlobalSheet>([&](GlobalSheet& s) {
        s.show();
        s.tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        auto* p = dynamic_cast<CPropPageGlobalSMTP*>(s.page(0));
        ASSERT_NE(p, nullptr);
        SetTryProgram(QString::fromStdString(wdl::test::binDir() + "/wdltry"));
        p->smtpPort = server.port();
        p->sendTest->click(); // no recipient yet
        p->server->setText("127.0.0.1");
        p->tlsMode->setCurrentIndex(0);
        p->logonRequired->setChecked(true);
        p->data().Login = "monitor";
        p->data().Password = "s3cret";
        p->sender->setText("wardline@x.org");
        for (const char* r : {"one@x.org", "two@x.org"}) {
            p->recipients.edit->setText(r);
            p->recipients.add->click();
        }
        p->sendTest->click();
        s.reject();
    });
    win_->action(CmdNotificationSetup)->trigger();
    ASSERT_EQ(seam_.messages.size(), 2u);
    EXPECT_EQ(seam_.texts()[0], "Add a recipient to the list first");
    const std::string result = seam_.texts()[1];
    EXPECT_EQ(result.rfind("one@x.org: sent\ntwo@x.org: sent\n(run on ", 0), 0u) << result;
    EXPECT_EQ(seam_.messages[1].icon, QMessageBox::Information);
    const std::vector<std::string> mails = server.messages(2);
    ASSERT_EQ(mails.size(), 2u) << server.log();
    const mailtest::ParsedMail parsed = mailtest::ParseWithPython(mails[0]);
    EXPECT_EQ(mailtest::Value(parsed, "subject"), "Orvanta Wardline test message");
    // Nothing of it was saved (the sheet was cancelled); reading the section
    // left it behind holding EXISTS, as every read does.
    EXPECT_EQ(TreeFileText(), before + "[SMTP]\r\nEXISTS=1\r\n");
}

} // namespace
} // namespace wdl::console
