// The e-mail action end to end: the real wdlsrvc and a real OpenSMTPD on
// 127.0.0.1:25, both in one network namespace of the test's own. An item
// that cannot be reached goes down on its first error; its two recipients
// get an HTML e-mail each, the SMS gateway address of the default SMS list a
// plain-text message, each with only its own address in To. Later failed
// results of the same outage send nothing more.
//
// OpenSMTPD keeps a fixed spool and control socket: one at a time (SERIAL).
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/e2e/service_fixture.h"
#include "tests/mail/mail_fixtures.h"
#include "tests/support/mail_peer.h"

#include <csignal>
#include <map>

namespace wdl::test {
namespace {

using namespace std::chrono_literals;
using mailtest::ParsedMail;

constexpr int32_t kItem = 301;
constexpr const char* kName = "Mail relay";
constexpr const char* kHost = "wardline-mail-e2e.invalid";
constexpr const char* kGateway = "491701234567@sms.example.net";

class MailActionEndToEnd : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (findProgram("smtpd").empty()) GTEST_SKIP() << "OpenSMTPD is not installed";
        conf_ = WriteOpenSmtpdConfig(mta_, "127.0.0.1 port 25");
    }
    void TearDown() override {
        service_.stop();
        // The MTA was started by the service's shell and outlives it.
        const std::string pid = readFile(mta_ / "smtpd.pid");
        if (!pid.empty() && std::stoi(pid) > 1) {
            const pid_t p = std::stoi(pid);
            ::kill(p, SIGTERM);
            if (!waitUntil([&] { return ::kill(p, 0) != 0; }, 10s)) ::kill(p, SIGKILL);
        }
    }

    void WriteSettings() {
        ConfigNode root(kRootId);
        root.DisplayName = "Root";
        root.Type = MonitorFolder;
        auto item = std::make_unique<ConfigNode>(kItem);
        item->DisplayName = kName;
        item->Type = MonitorIcmpPing;
        item->ParamServer = kHost;
        item->Param[0] = "1000";
        item->Param[1] = "1";
        item->Interval = 5;
        item->Errors2Failure = 1;
        item->NotifyMailOffline = {1, 0, "ann@example.org;bob@example.org"};
        item->NotifySmsOffline = {1, 1, ""};
        // Recovery never comes here; its keys point elsewhere all the same.
        item->NotifyMailOnline = {1, 0, "never@example.org"};
        AppendChild(root, std::move(item));
        ASSERT_EQ(WriteTree(*store_, root), 1);

        SmtpSettings smtp;
        smtp.Server = "127.0.0.1";
        smtp.SenderEmail = "monitor@example.org";
        smtp.SenderDisplayName = "Wardline";
        smtp.DefaultRecipients = "nobody-by-default@example.org";
        ASSERT_EQ(WriteSmtp(*store_, smtp), 1);
        SmsSettings sms;
        sms.SenderEmail = "sms-sender@example.org";
        sms.DefaultRecipients = kGateway;
        ASSERT_EQ(WriteSms(*store_, sms), 1);
        MessageTemplate email;
        email.HtmlFormat = 1;
        ASSERT_EQ(WriteTemplate(*store_, TemplateKind::Email, email), 1);
        GuiLogSettings ring;
        ring.MaxEntries = 1000;
        ASSERT_EQ(WriteGuiLog(*store_, ring), 1);
    }

    // OpenSMTPD in the background, its PID kept; the service starts once
    // port 25 listens.
    std::string StartMta() {
        return "smtpd -d -f '" + conf_ + "' > '" + mta_ / "smtpd.log" + "' 2>&1 & echo $! > '" +
               mta_ / "smtpd.pid" +
               "'; for i in $(seq 100); do ss -ltn | grep -q '127.0.0.1:25 ' && break; "
               "sleep 0.1; done;";
    }

    std::string Diagnostics() {
        return "\n--- service output ---\n" + readFile(out_) + "--- smtpd ---\n" +
               readFile(mta_ / "smtpd.log");
    }

    TempDir mta_{"wdle2emta"};
    std::string conf_;
};

TEST_F(MailActionEndToEnd, FailureSendsOneMessagePerRecipientOnce) {
    WriteSettings();
    StartService(StartMta());

    const std::string maildir = OpenSmtpdMaildir(mta_);
    auto files = WaitForMessages(maildir, 3, 120s);
    ASSERT_EQ(files.size(), 3u) << Diagnostics();

    std::map<std::string, ParsedMail> byTo;
    for (const std::string& f : files) {
        ParsedMail m = mailtest::ParseWithPython(f);
        byTo[mailtest::Value(m, "to")] = m;
    }
    ASSERT_EQ(byTo.size(), 3u) << "one To address each";
    // (The component folds lines longer than a mail line may be; the result
    // text is cut here before the fold.)
    const std::string explanationHead =
        std::string("Explanation:\n    Computer ") + kHost + " may be down (host not found,";
    for (const char* to : {"ann@example.org", "bob@example.org", kGateway}) {
        SCOPED_TRACE(to);
        const ParsedMail& m = byTo[to];
        const bool sms = std::string(to) == kGateway;
        EXPECT_EQ(mailtest::Value(m, "subject"), std::string("Failure: ") + kName);
        EXPECT_EQ(mailtest::Value(m, "from"),
                  sms ? "sms-sender@example.org" : "monitor@example.org");
        EXPECT_EQ(mailtest::Value(m, "multipart"), sms ? "text/plain" : "text/html");
        EXPECT_EQ(mailtest::Value(m, "cc"), "");
        // The default template's lines, with the result text.
        const std::string body = mailtest::Value(m, "body");
        const std::string lines =
            "\n\nItem:\n    " + std::string(kName) + "\nResult:\n    Failure\n" + explanationHead;
        EXPECT_EQ(body.rfind(mailtest::Hex("Message from Orvanta Wardline, "), 0), 0u) << body;
        EXPECT_NE(body.find(mailtest::Hex(lines)), std::string::npos) << body;
    }

    // Two more failed results of the same outage: nothing more is sent.
    ASSERT_TRUE(waitUntil([&] { return RingTextsOf(Ring(), kName).size() >= 3; }, 120s))
        << Diagnostics();
    sleepMs(1500);
    EXPECT_EQ(WaitForMessages(maildir, 4, 0ms).size(), 3u);

    ASSERT_TRUE(service_.signal(SIGTERM));
    EXPECT_EQ(service_.wait(90s), 0) << Diagnostics();
}

} // namespace
} // namespace wdl::test
