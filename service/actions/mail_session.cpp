#include "service/actions/mail_session.h"

#include "mail/smtp_mail.h"

#include <new>

namespace wdl {

namespace {

class SmtpMailSession : public MailSession {
  public:
    void Clear() override { mail_.Clear(); }
    void SetHostName(const std::string& host) override { mail_.SetHostName(host); }
    void SetHostPort(int port) override { mail_.SetHostPort(port); }
    void SetFromAddress(const std::string& a) override { mail_.SetFromAddress(a); }
    void SetFromName(const std::string& n) override { mail_.SetFromName(n); }
    void SetAccountName(const std::string& n) override { mail_.SetAccountName(n); }
    void SetAccountPassword(const std::string& p) override { mail_.SetAccountPassword(p); }
    void SetBodyType(int type) override { mail_.SetBodyType(type); }
    void SetSubject(const std::string& s) override { mail_.SetSubject(s); }
    void SetBody(const std::string& b) override { mail_.SetBody(b); }
    void AddTo(const std::string& a, const std::string& n) override { mail_.AddTo(a, n); }
    void Send() override { mail_.Send(); }
    int LastError() const override { return mail_.LastError(); }

  private:
    mail::SmtpMail mail_;
};

} // namespace

std::unique_ptr<MailSession> MakeSmtpMailSession() {
    try {
        return std::make_unique<SmtpMailSession>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ApplyTransportSecurity(MailSession&, const SmtpSettings&) {
    // The component's defaults until section SMTP has its security keys.
}

std::string MailErrorText(int code) {
    switch (code) {
    case 0:
        return "sent";
    case mail::kErrResolve:
        return "host name could not be resolved";
    case mail::kErrSocket:
        return "socket could not be created";
    case mail::kErrConnect:
        return "TCP connection failed";
    case mail::kErrTransport:
    case -1:
        return "transport failure: the server closed the connection or did not answer in time";
    case mail::kErrSenderInvalid:
        return "sender address invalid";
    case mail::kErrNoRecipient:
        return "no recipient";
    case mail::kErrRecipientInvalid:
        return "recipient address invalid";
    case mail::kErrAttachmentMissing:
        return "attachment file missing";
    case mail::kErrGreeting:
        return "server greeting was not 220";
    case mail::kErrGreetingCommand:
        return "server refused the greeting command";
    default:
        return "server replied " + std::to_string(code);
    }
}

bool IsTransportFailure(int code) {
    return code == -1 || (code >= mail::kErrResolve && code <= mail::kErrTransport);
}

} // namespace wdl
