/*
 * Adapts the mail component's SmtpMail to the MailSession interface, with each override forwarding
 * to one embedded object. It adds two helpers for the e-mail action: one puts the SMTP section's
 * TLS settings on a session, the other tells whether an error code means the server was not
 * reached or was lost. Sessions come from MakeSmtpMailSession, which reports a failed construction
 * as null.
 */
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
    std::string LastErrorText() const override { return mail_.LastErrorText(); }
    bool SetTlsMode(int mode) override { return mail_.SetTlsMode(mode); }
    void SetTlsVerify(bool verify) override { mail_.SetTlsVerify(verify); }

  private:
    // Held by value, so the mail object lives exactly as long as the session.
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

bool ApplyTransportSecurity(MailSession& session, const SmtpSettings& smtp) {
    // Verification is set before the mode, and any nonzero TlsVerify counts as on.
    session.SetTlsVerify(smtp.TlsVerify != 0);
    return session.SetTlsMode(smtp.TlsMode);
}

bool IsTransportFailure(int code) {
    // -1 counts as a transport failure, as does the mail component's range from kErrResolve to
    // kErrTransport, inclusive at both ends.
    return code == -1 || (code >= mail::kErrResolve && code <= mail::kErrTransport);
}

} // namespace wdl
