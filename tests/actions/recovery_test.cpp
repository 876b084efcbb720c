// Failure and recovery through the real dispatcher, report thread and action
// thread, with scripted check outcomes, mailed by the real mail object to
// aiosmtpd on a loopback port: one message when the item goes down, one when
// it comes back, none for results in between or after.
#include "config/globals.h"
#include "service/actions/action_notify_email.h"
#include "tests/dispatch/dispatch_fixture.h"
#include "tests/mail/mail_fixtures.h"
#include "tests/support/mail_peer.h"

namespace wdl::test {
namespace {

using namespace std::chrono_literals;
using mailtest::ParsedMail;

class Recovery : public DispatchFixture {
  protected:
    void SetUp() override {
        if (access("/usr/bin/python3", X_OK) != 0 ||
            std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-aiosmtpd is not installed";
        port_ = freePort();
        ASSERT_TRUE(mta_.start({"/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l",
                                "127.0.0.1:" + std::to_string(port_), "-c",
                                "aiosmtpd.handlers.Mailbox", box_ / "Maildir"},
                               {}, box_ / "aiosmtpd.log"));
        ASSERT_TRUE(waitForPort(port_, 20s)) << readFile(box_ / "aiosmtpd.log");
    }

    TempDir box_{"wdlmailbox"};
    ChildProcess mta_;
    int port_ = 0;
};

TEST_F(Recovery, OneMessageForTheFailureAndOneForTheRecovery) {
    const int32_t id = 5;
    auto item = Item(id, "Database", 60, 2);
    item->NotifyMailOffline = {1, 0, "down@example.org"};
    item->NotifyMailOnline = {1, 0, "up@example.org"};
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(std::move(item));
    WriteItems(std::move(items));
    SmtpSettings smtp;
    smtp.Server = "127.0.0.1";
    ASSERT_EQ(WriteSmtp(*store_, smtp), 1);

    reportSetup_ = [&](TappedReport& report) {
        report.SetAction(ActionSlot::EmailSms,
                         std::make_unique<CActionNotifyEmail>(*report.ActionStore(), port_));
    };
    // Error, Failure (down), Failure, Success (back), Success.
    StartAll([&](ScriptedCheck& c) {
        c.Script(id, {{StatusError, "Timed out"},
                      {StatusError, "Timed out"},
                      {StatusError, "Timed out"},
                      {StatusSuccess, "Reply in 3 ms"},
                      {StatusSuccess, "Reply in 2 ms"}});
    });
    for (size_t n = 1; n <= 5; ++n) {
        WaitFinals(id, n);
        if (n < 5) NextPass(60);
    }

    const std::string maildir = box_ / "Maildir";
    auto files = WaitForMessages(maildir, 2, 30s);
    ASSERT_EQ(files.size(), 2u) << readFile(box_ / "aiosmtpd.log");
    std::map<std::string, std::string> subjectByTo;
    for (const std::string& f : files) {
        ParsedMail m = mailtest::ParseWithPython(f);
        subjectByTo[mailtest::Value(m, "to")] = mailtest::Value(m, "subject");
    }
    EXPECT_EQ(subjectByTo,
              (std::map<std::string, std::string>{{"down@example.org", "Failure: Database"},
                                                  {"up@example.org", "Recovery: Database"}}));
    // The later results have long been handled: nothing else came.
    sleepMs(500);
    EXPECT_EQ(WaitForMessages(maildir, 3, 0ms).size(), 2u);
}

} // namespace
} // namespace wdl::test
