// The e-mail and SMS action: which settings choose what, and the exact calls
// it makes on the mail object, against a recording session; then once with
// the real mail object against a scripted server, for the protected password.
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/profile.h"
#include "mail/encoders.h"
#include "mail/error_text.h"
#include "mail/smtp_mail.h"
#include "service/actions/action_notify_email.h"
#include "tests/actions/action_fixture.h"
#include "tests/mail/script_server.h"

#include <functional>

namespace wdl::test {
namespace {

// The mail object's calls as text, one per call. Send answers from a script
// of LastError values (0 once it runs out).
struct Recording {
    // Every mail-object call in order; "LastError" entries mark where one send ends for SendsOf.
    std::vector<std::string> calls;
    // Send's scripted LastError values, taken by index; past the end each Send yields 0.
    std::vector<int> results;
    // Counts every Send, including those beyond the script, so tests can tell how many messages
    // reached the server.
    size_t sends = 0;
    int lastError = 0;
};

class RecordingSession : public MailSession {
  public:
    // Holds a reference, so the Recording must outlive every session; the fixture's rec_ does.
    explicit RecordingSession(Recording& r) : r_(r) {}
    void Clear() override {
        r_.calls.push_back("Clear");
        r_.lastError = 0;
    }
    void SetHostName(const std::string& v) override { r_.calls.push_back("HostName=" + v); }
    void SetHostPort(int v) override { r_.calls.push_back("HostPort=" + std::to_string(v)); }
    void SetFromAddress(const std::string& v) override { r_.calls.push_back("FromAddress=" + v); }
    void SetFromName(const std::string& v) override { r_.calls.push_back("FromName=" + v); }
    void SetAccountName(const std::string& v) override { r_.calls.push_back("AccountName=" + v); }
    void SetAccountPassword(const std::string& v) override {
        r_.calls.push_back("AccountPassword=" + v);
    }
    void SetBodyType(int v) override { r_.calls.push_back("BodyType=" + std::to_string(v)); }
    void SetSubject(const std::string& v) override { r_.calls.push_back("Subject=" + v); }
    void SetBody(const std::string& v) override { r_.calls.push_back("Body=" + v); }
    void AddTo(const std::string& a, const std::string& n) override {
        r_.calls.push_back("AddTo=" + a + "," + n);
    }
    void Send() override {
        r_.calls.push_back("Send");
        // Example: results {0, 550} gives 0 for the first Send, 550 for the second and 0 for any
        // later one.
        r_.lastError = r_.sends < r_.results.size() ? r_.results[r_.sends] : 0;
        ++r_.sends;
    }
    // The call is recorded too, since SendsOf closes a send's entry at it; a send whose error is
    // never read produces no entry.
    int LastError() const override {
        r_.calls.push_back("LastError");
        return r_.lastError;
    }
    std::string LastErrorText() const override { return mail::MailErrorText(r_.lastError, "", ""); }
    // Accepts only 0 to 3, which the TlsMode-9 case relies on to provoke a logged refusal.
    bool SetTlsMode(int v) override {
        r_.calls.push_back("TlsMode=" + std::to_string(v));
        return v >= 0 && v <= 3;
    }
    void SetTlsVerify(bool v) override { r_.calls.push_back("TlsVerify=" + std::to_string(v)); }

  private:
    Recording& r_;
};

// One send as the table states it: the calls between Clear and LastError
// that vary, joined.
std::vector<std::string> SendsOf(const std::vector<std::string>& calls) {
    // Example: Clear, HostName=h, FromAddress=m, BodyType=0, AddTo=a,a, Send, LastError gives the
    // single entry "FromAddress=m BodyType=0 AddTo=a,a".
    std::vector<std::string> out;
    std::string cur;
    for (const std::string& c : calls) {
        if (c == "Clear") {
            // A send with no Clear before it would keep the previous send's pieces in cur.
            cur.clear();
        } else if (c == "LastError") {
            out.push_back(cur);
        } else if (c.rfind("AddTo=", 0) == 0 || c.rfind("FromAddress=", 0) == 0 ||
                   c.rfind("BodyType=", 0) == 0 || c.rfind("AccountName=", 0) == 0) {
            cur += (cur.empty() ? "" : " ") + c;
        }
    }
    return out;
}

struct Settings {
    SmtpSettings smtp;
    SmsSettings sms;
    MessageTemplate email;
    MessageTemplate smsTemplate;
    // Item id 77 is what the log-line checks expect in "item 77".
    ConfigNode item{77};
};

// Holds no e-mail recipients and leaves the item's notify keys unset, so each case sends only what
// its own setup enables.
Settings Defaults() {
    Settings s;
    s.smtp.Server = "mail.example.org";
    s.smtp.SenderEmail = "monitor@example.org";
    s.smtp.SenderDisplayName = "Monitor";
    s.smtp.DefaultRecipients = "ops@example.org";
    s.sms.SenderEmail = "sms@example.org";
    s.sms.SenderDisplayName = "Pager";
    s.sms.DefaultRecipients = "4915100@sms.example.net";
    s.smsTemplate.Subject = "<%OCCURENCE%> <%DISPLAYNAME%>";
    s.smsTemplate.Message = "<%RESULT%>";
    s.item.DisplayName = "Web";
    s.item.run.status = StatusFailure;
    s.item.run.resultText = "Timeout";
    return s;
}

class EmailAction : public RootFixture {
  protected:
    void Write() {
        ASSERT_EQ(WriteSmtp(*store_, s_.smtp), 1);
        ASSERT_EQ(WriteSms(*store_, s_.sms), 1);
        ASSERT_EQ(WriteTemplate(*store_, TemplateKind::Email, s_.email), 1);
        ASSERT_EQ(WriteTemplate(*store_, TemplateKind::Sms, s_.smsTemplate), 1);
    }

    MailSessionFactory Factory() {
        // Each call makes a new session bound to the same rec_, so calls from several actions pile
        // up in one record until rec_ is reset.
        return [this] { return std::make_unique<RecordingSession>(rec_); };
    }

    Settings s_ = Defaults();
    Recording rec_;
};

TEST_F(EmailAction, OneSendIsThisExactSequence) {
    s_.smtp.LogonRequired = 1;
    s_.smtp.Login = "monitor";
    s_.smtp.Password = "pa55";
    s_.smtp.TlsMode = 2;
    s_.smtp.TlsVerify = 1;
    s_.item.NotifyMailOffline = {1, 0, "ann@example.org"};
    Write();
    // The zero passed here is not the server port; only the scripted-server test passes a real
    // one.
    CActionNotifyEmail action(*store_, 0, Factory());
    action.Execute(s_.item, true, false);
    const std::vector<std::string> expected = {
        "Clear",
        "HostName=mail.example.org",
        "TlsVerify=1",
        "TlsMode=2",
        "FromAddress=monitor@example.org",
        "FromName=Monitor",
        "AccountName=monitor",
        "AccountPassword=pa55",
        "BodyType=0",
        "Subject=Failure: Web",
        "Body=" +
            [] {
                std::string m = kDefaultMessage;
                // The body is compared only as a prefix up to the " <% DATE" marker; what follows
                // is checked by the Item/Result/Explanation search below.
                return m.substr(0, m.find(" <% DATE"));
            }(),
        "AddTo=ann@example.org,ann@example.org",
        "Send",
        "LastError",
    };
    // The count is checked first so that indexing rec_.calls in the loop stays in range.
    ASSERT_EQ(rec_.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].rfind("Body=", 0) == 0) {
            // rfind at position 0 returning 0 means the recorded call starts with the expected
            // text.
            EXPECT_EQ(rec_.calls[i].rfind(expected[i], 0), 0u) << rec_.calls[i];
            EXPECT_NE(rec_.calls[i].find("\r\nItem:\r\n    Web\r\nResult:\r\n    Failure\r\n"
                                         "Explanation:\r\n    Timeout"),
                      std::string::npos)
                << rec_.calls[i];
        } else {
            EXPECT_EQ(rec_.calls[i], expected[i]) << i;
        }
    }
    // A send whose LastError is 0 writes nothing to the system log.
    EXPECT_TRUE(log_.Lines().empty());
}

struct Case {
    const char* name;
    std::function<void(Settings&)> setup;
    bool failure;
    std::vector<std::string> sends; // SendsOf the calls
};

// From the cases, the first notify field enables a key and a second field of 1 uses the settings'
// default list in place of the item's own.
TEST_F(EmailAction, SettingsAndEventChooseTheSends) {
    const Case cases[] = {
        {"two recipients, one To each",
         [](Settings& s) {
             s.item.NotifyMailOffline = {1, 0, "a@x.org;b@x.org"};
         },
         true,
         {"FromAddress=monitor@example.org BodyType=0 AddTo=a@x.org,a@x.org",
          "FromAddress=monitor@example.org BodyType=0 AddTo=b@x.org,b@x.org"}},
        {"a trailing separator is one more, empty recipient",
         [](Settings& s) {
             s.item.NotifyMailOffline = {1, 0, "a@x.org;"};
         },
         true,
         {"FromAddress=monitor@example.org BodyType=0 AddTo=a@x.org,a@x.org",
          "FromAddress=monitor@example.org BodyType=0 AddTo=,"}},
        {"pieces are not trimmed",
         [](Settings& s) {
             s.item.NotifyMailOffline = {1, 0, " a@x.org ; b@x.org"};
         },
         true,
         {"FromAddress=monitor@example.org BodyType=0 AddTo= a@x.org , a@x.org ",
          "FromAddress=monitor@example.org BodyType=0 AddTo= b@x.org, b@x.org"}},
        {"logon not required: no account even with a login",
         [](Settings& s) {
             s.smtp.Login = "who";
             s.smtp.Password = "pw";
             s.item.NotifyMailOffline = {1, 0, "a@x.org"};
         },
         true,
         {"FromAddress=monitor@example.org BodyType=0 AddTo=a@x.org,a@x.org"}},
        {"logon required: the account",
         [](Settings& s) {
             s.smtp.LogonRequired = 1;
             s.smtp.Login = "who";
             s.item.NotifyMailOffline = {1, 0, "a@x.org"};
         },
         true,
         {"FromAddress=monitor@example.org AccountName=who BodyType=0 AddTo=a@x.org,a@x.org"}},
        {"HTML e-mail, plain SMS, e-mail first",
         [](Settings& s) {
             s.email.HtmlFormat = 1;
             s.smsTemplate.HtmlFormat = 1;
             s.item.NotifySmsOffline = {1, 1, ""};
             // Set after the SMS key, yet the e-mail still goes first, so order comes from the
             // action, not from the settings.
             s.item.NotifyMailOffline = {1, 0, "a@x.org"};
         },
         true,
         {"FromAddress=monitor@example.org BodyType=1 AddTo=a@x.org,a@x.org",
          "FromAddress=sms@example.org BodyType=0 AddTo=4915100@sms.example.net,"
          "4915100@sms.example.net"}},
        {"default lists: SMTP's for e-mail, Sms's for SMS",
         [](Settings& s) {
             s.item.NotifyMailOffline = {1, 1, "local@x.org"};
             s.item.NotifySmsOffline = {1, 0, "123@gw.org"};
         },
         true,
         {"FromAddress=monitor@example.org BodyType=0 AddTo=ops@example.org,ops@example.org",
          "FromAddress=sms@example.org BodyType=0 AddTo=123@gw.org,123@gw.org"}},
        {"recovery takes the online keys",
         [](Settings& s) {
             s.item.NotifyMailOffline = {1, 0, "down@x.org"};
             s.item.NotifyMailOnline = {1, 0, "up@x.org"};
             s.item.NotifySmsOnline = {0, 1, ""};
         },
         false,
         {"FromAddress=monitor@example.org BodyType=0 AddTo=up@x.org,up@x.org"}},
        {"a failure with only online keys sends nothing",
         [](Settings& s) {
             s.item.NotifyMailOnline = {1, 1, ""};
             s.item.NotifySmsOnline = {1, 1, ""};
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the settings and the record start fresh for each case, and a new action is built,
        // so no case sees another's state.
        s_ = Defaults();
        c.setup(s_);
        Write();
        rec_ = Recording{};
        CActionNotifyEmail action(*store_, 0, Factory());
        // The recovery flag is always the opposite of failure, so each case is either a failure
        // event or a recovery event.
        action.Execute(s_.item, c.failure, !c.failure);
        EXPECT_EQ(SendsOf(rec_.calls), c.sends);
    }
}

// Returns the remainder after the prefix, for example "Subject=Failure: Web" with head "Subject="
// gives "Failure: Web".
std::vector<std::string> CallsStarting(const Recording& r, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& c : r.calls)
        if (c.rfind(head, 0) == 0) out.push_back(c.substr(head.size()));
    return out;
}

TEST_F(EmailAction, LongBodyWholeAndSubjectOnOneLine) {
    // The template is 15 + 1985 = 2000 characters long.
    s_.email.Message = "<%EXPLANATION%>" + std::string(1985, 'b');
    s_.email.Subject = "<%OCCURENCE%>: <%EXPLANATION%>";
    // The explanation is 30 characters: 8, then CR LF, then 15, then a tab, "tab" and DEL.
    s_.item.run.resultText = "line one\r\nBcc: x@evil.org\ttab\x7f";
    s_.item.NotifyMailOffline = {1, 0, "a@x.org"};
    Write();
    CActionNotifyEmail action(*store_, 0, Factory());
    action.Execute(s_.item, true, false);
    const auto bodies = CallsStarting(rec_, "Body=");
    ASSERT_EQ(bodies.size(), 1u);
    // The 30-character explanation replaces the 15-character placeholder, giving 2000 + 15 = 2015,
    // with the control characters left in place.
    EXPECT_EQ(bodies[0].size(), 2000u + 15u) << "the whole text, cut nowhere";
    EXPECT_EQ(CallsStarting(rec_, "Subject="),
              std::vector<std::string>{"Failure: line one  Bcc: x@evil.org tab "});
}

TEST_F(EmailAction, FailedCreationDropsTheNotificationAndIsTriedAgain) {
    s_.item.NotifyMailOffline = {1, 0, "a@x.org;b@x.org"};
    Write();
    int attempts = 0;
    CActionNotifyEmail action(*store_, 0, [&]() -> std::unique_ptr<MailSession> {
        // A null session stands for a mail object that could not be created.
        if (++attempts == 1) return nullptr;
        return std::make_unique<RecordingSession>(rec_);
    });
    action.Execute(s_.item, true, false);
    // Without a session the event is dropped: no calls are made and exactly one line is logged.
    EXPECT_TRUE(rec_.calls.empty());
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_NE(log_.Lines()[0].find("E-mail action, item 77 \"Web\""), std::string::npos)
        << log_.Lines()[0];
    EXPECT_NE(log_.Lines()[0].find("could not be created"), std::string::npos);
    action.Execute(s_.item, true, false);
    // The second event calls the factory again and, with two recipients, makes two sends.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(SendsOf(rec_.calls).size(), 2u);
    // Made once, then kept.
    action.Execute(s_.item, true, false);
    // The factory is not called a third time, so the session from the second event is reused.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(SendsOf(rec_.calls).size(), 4u);
}

TEST_F(EmailAction, FailedSendsAreLoggedAndADeadServerEndsTheEvent) {
    s_.smtp.LogonRequired = 1;
    s_.smtp.Login = "monitor";
    s_.smtp.Password = "topsecret";
    s_.email.Message = "the body text";
    // Four e-mail recipients plus one SMS to the default list make five sends per event when all
    // succeed.
    s_.item.NotifyMailOffline = {1, 0, "a@x.org;b@x.org;c@x.org;d@x.org"};
    s_.item.NotifySmsOffline = {1, 1, ""};
    Write();
    struct Case {
        const char* name;
        std::vector<int> results;
        size_t sends; // how many reached Send
        std::vector<std::string> logged;
    } cases[] = {
        {"a refused recipient does not stop the others",
         {0, 550, 0, 0, 0},
         5,
         {"to <b@x.org> through mail.example.org: error 550 (server replied 550)"}},
        {"no connection: the rest of the event is skipped",
         {0, 3},
         2,
         {"to <b@x.org> through mail.example.org: error 3 (TCP connection failed)",
          "to <c@x.org> through mail.example.org: error 3 (not sent: the server failed "
          "earlier in this event)",
          "to <d@x.org> through mail.example.org: error 3 (not sent",
          "to <4915100@sms.example.net> through mail.example.org: error 3 (not sent"}},
        {"a lost conversation too",
         {-1},
         1,
         {"to <a@x.org> through mail.example.org: error -1 (connection lost", "to <b@x.org>",
          "to <c@x.org>", "to <d@x.org>", "to <4915100@sms.example.net>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec_ = Recording{};
        rec_.results = c.results;
        // The local capture replaces the system-log sink while it exists, so each case counts only
        // its own lines.
        LogCapture log;
        CActionNotifyEmail action(*store_, 0, Factory());
        action.Execute(s_.item, true, false);
        EXPECT_EQ(rec_.sends, c.sends);
        const auto lines = log.Lines();
        ASSERT_EQ(lines.size(), c.logged.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].rfind("E-mail action, item 77 \"Web\", ", 0), 0u) << lines[i];
            EXPECT_NE(lines[i].find(c.logged[i]), std::string::npos) << lines[i];
            // No logged line may carry the account password or the message body.
            EXPECT_EQ(lines[i].find("topsecret"), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].find("body text"), std::string::npos) << lines[i];
        }
        // The next event tries the server again.
        rec_.results.clear();
        rec_.sends = 0;
        // With the script cleared every Send returns 0, and five sends show that a failure ends
        // only its own event.
        action.Execute(s_.item, true, false);
        EXPECT_EQ(rec_.sends, 5u);
    }
}

TEST_F(EmailAction, TransportSecurityAsTheFileSaysOrTheComponentsOwn) {
    // Without the keys the section reads as the component's own defaults.
    s_.item.NotifyMailOffline = {1, 0, "a@x.org"};
    Write();
    for (const char* key : {"TlsMode", "TlsVerify"})
        ASSERT_TRUE(ini::WriteString(store_->treeFile, "SMTP", key, nullptr));
    ASSERT_EQ(readFile(store_->treeFile).find("Tls"), std::string::npos);
    {
        // A default-built mail object supplies the values the action is expected to use when the
        // keys are absent.
        const mail::SmtpMail component;
        CActionNotifyEmail action(*store_, 0, Factory());
        action.Execute(s_.item, true, false);
        EXPECT_EQ(CallsStarting(rec_, "TlsMode="),
                  std::vector<std::string>{std::to_string(component.TlsMode())});
        EXPECT_EQ(CallsStarting(rec_, "TlsVerify="),
                  std::vector<std::string>{std::to_string(component.TlsVerify())});
    }
    // A mode the component refuses is logged; the message still goes out.
    s_.smtp.TlsMode = 9;
    Write();
    rec_ = Recording{};
    CActionNotifyEmail action(*store_, 0, Factory());
    action.Execute(s_.item, true, false);
    EXPECT_EQ(rec_.sends, 1u);
    // Exactly one line is logged, for the refused mode, and the send itself adds none.
    ASSERT_EQ(log_.Lines().size(), 1u);
    EXPECT_NE(log_.Lines()[0].find("error 9 (SMTP TlsMode is not 0 to 3"), std::string::npos)
        << log_.Lines()[0];
}

// The real mail object against a scripted server: the password stored in
// protected form reaches AUTH LOGIN in the clear, and the message goes out
// on the port the test names.
TEST_F(EmailAction, ProtectedPasswordReachesAuthLogin) {
    // A loopback server address, so the mail object reaches the scripted server on this host.
    s_.smtp.Server = "127.0.0.1";
    s_.smtp.LogonRequired = 1;
    s_.smtp.Login = "monitor";
    s_.smtp.Password = "S3cret pass";
    s_.item.NotifyMailOffline = {1, 0, "ann@example.org"};
    Write();
    const std::string stored = readFile(store_->treeFile);
    // The file must not hold the password in the clear, only in the marked protected form checked
    // next.
    EXPECT_EQ(stored.find("S3cret pass"), std::string::npos) << "stored protected";
    EXPECT_NE(stored.find("Password=wdlbox1:"), std::string::npos);

    using mail::EncodeBase64;
    // AUTH LOGIN sends the user name and password base64-encoded, so the script expects the
    // encoded forms of the clear values.
    ScriptServer server({
        {"", {"220 scripted\r\n"}},
        {"EHLO ", {"250-scripted\r\n250 AUTH LOGIN\r\n"}},
        {"AUTH LOGIN", {"334 " + EncodeBase64("Username:") + "\r\n"}},
        {EncodeBase64("monitor"), {"334 " + EncodeBase64("Password:") + "\r\n"}},
        {EncodeBase64("S3cret pass"), {"235 welcome\r\n"}},
        {"MAIL FROM: <monitor@example.org>", {"250 ok\r\n"}},
        {"RCPT TO: <ann@example.org>", {"250 ok\r\n"}},
        {"DATA", {"354 go\r\n"}},
        {"<DATA>", {"250 queued\r\n"}},
        {"QUIT", {"221 bye\r\n"}},
    });
    // No factory is given, so the action drives the real mail object on the scripted server's
    // port.
    CActionNotifyEmail action(*store_, server.port());
    action.Execute(s_.item, true, false);
    // The conversation is finished before its mismatches and message are inspected.
    server.finish();
    // gtest streams the message only on failure, so front() is reached only when the list is not
    // empty; the same holds below.
    EXPECT_TRUE(server.mismatches().empty()) << server.mismatches().front();
    EXPECT_NE(server.message().find("Subject: Failure: Web"), std::string::npos)
        << server.message();
    EXPECT_TRUE(log_.Lines().empty()) << log_.Lines().front();
}

} // namespace
} // namespace wdl::test
