// CActionNotifyEmail: e-mail when an item fails or recovers, and SMS through
// an e-mail-to-SMS gateway (a second, shorter e-mail from its own sender to
// its own recipients). One message per recipient, each with only its own
// address in To, all through one mail object made on first use.
#pragma once

#include "config/globals.h"
#include "service/actions/action.h"
#include "service/actions/mail_session.h"

#include <memory>
#include <string>

namespace wdl {

class CActionNotifyEmail : public CActionBase {
  public:
    // `hostPort` 0 leaves the component's port (25), as the service does;
    // tests name their server's port.
    explicit CActionNotifyEmail(ConfigStore& store, int hostPort = 0,
                                MailSessionFactory factory = MakeSmtpMailSession);

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    // One e-mail or SMS group: sends when it is enabled.
    void Notify(const ConfigNode& item, const NotifyGroup& group, bool sms);
    void SendNotification(const ConfigNode& item, const std::string& recipients,
                          const std::string& senderName, const std::string& senderAddress,
                          const std::string& subject, bool html, const std::string& body);
    void SendOne(const ConfigNode& item, const std::string& recipient,
                 const std::string& senderName, const std::string& senderAddress,
                 const std::string& subject, bool html, const std::string& body);
    // One log line for a send that did not go out.
    void LogFailed(const ConfigNode& item, const std::string& recipient, int code,
                   const std::string& text);

    int hostPort_;
    MailSessionFactory factory_;
    std::unique_ptr<MailSession> mail_;

    // Working copies, refilled at every Execute.
    SmtpSettings smtp_;
    SmsSettings sms_;
    MessageTemplate emailTemplate_;
    MessageTemplate smsTemplate_;

    // Per event: the code of a send that reached no server; the event's
    // other sends are then skipped.
    int deadServer_ = 0;
};

} // namespace wdl
