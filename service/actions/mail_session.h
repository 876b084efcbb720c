// The mail object as the e-mail action uses it: the calls it makes on the
// mail component's SmtpMail, one for one. The service drives the real
// object directly (typed calls, no dispatch by name); tests put a recording
// session in its place to see the exact sequence.
#pragma once

#include "config/globals.h"

#include <functional>
#include <memory>
#include <string>

namespace wdl {

class MailSession {
  public:
    virtual ~MailSession() = default;
    virtual void Clear() = 0;
    virtual void SetHostName(const std::string& host) = 0;
    virtual void SetHostPort(int port) = 0;
    virtual void SetFromAddress(const std::string& address) = 0;
    virtual void SetFromName(const std::string& name) = 0;
    virtual void SetAccountName(const std::string& name) = 0;
    virtual void SetAccountPassword(const std::string& password) = 0;
    virtual void SetBodyType(int type) = 0;
    virtual void SetSubject(const std::string& subject) = 0;
    virtual void SetBody(const std::string& body) = 0;
    virtual void AddTo(const std::string& address, const std::string& name) = 0;
    virtual void Send() = 0;
    virtual int LastError() const = 0;
    // LastError in words, with the server's reply or the TLS library's
    // reason where there is one.
    virtual std::string LastErrorText() const = 0;
    // Connection security (section SMTP `TlsMode`, `TlsVerify`). A mode
    // outside 0..3 is refused (false) and the object keeps its own.
    virtual bool SetTlsMode(int mode) = 0;
    virtual void SetTlsVerify(bool verify) = 0;
};

// Creates the mail object; null when it could not be made.
using MailSessionFactory = std::function<std::unique_ptr<MailSession>()>;
// The mail component's SmtpMail.
std::unique_ptr<MailSession> MakeSmtpMailSession();

// The connection security of section SMTP, set on the object after each
// Clear. A file without the keys reads as the object's own defaults. False
// when the mode was refused.
bool ApplyTransportSecurity(MailSession& session, const SmtpSettings& smtp);

// The send reached no server, or lost the conversation with it: further
// sends of the same event to that server would only wait as long again.
bool IsTransportFailure(int code);

} // namespace wdl
