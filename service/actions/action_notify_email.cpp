/*
 * Sends e-mail and SMS notifications when an item fails or recovers. Execute reloads the SMTP, SMS
 * and template settings from the store and clears the dead-server code. It then runs the offline
 * or online e-mail group, followed by the matching SMS group. Notify expands the template and
 * picks a recipient list; SendNotification splits that list on ';' into SendOne calls, which share
 * one MailSession the factory makes on first use. After a transport failure, deadServer_ makes
 * each later send of the same event log a line instead of trying.
 */
#include "service/actions/action_notify_email.h"

#include "config/text_clean.h"
#include "service/actions/action_log.h"
#include "service/actions/action_wait.h"
#include "service/actions/message_template.h"

namespace wdl {

namespace {

constexpr const char* kActionName = "E-mail";

// A subject is one header line: a line break from a result text would start
// header lines of its own.
std::string SubjectLine(std::string subject) {
    for (char& c : subject)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return subject;
}

// Registered at static initialisation in the EmailSms slot; this instance gets the default port
// and factory.
const ActionRegistration registration(ActionSlot::EmailSms, [](ConfigStore& store) {
    return std::make_unique<CActionNotifyEmail>(store);
});

} // namespace

CActionNotifyEmail::CActionNotifyEmail(ConfigStore& store, int hostPort, MailSessionFactory factory)
    : CActionBase(store), hostPort_(hostPort), factory_(std::move(factory)) {}

void CActionNotifyEmail::Execute(const ConfigNode& item, bool failure, bool recovery) {
    // An event that is neither failure nor recovery does nothing, not even reload the settings.
    if (!failure && !recovery) return;
    ReadSmtp(store_, smtp_);
    ReadSms(store_, sms_);
    ReadTemplate(store_, TemplateKind::Email, emailTemplate_);
    ReadTemplate(store_, TemplateKind::Sms, smsTemplate_);
    // Converted before expansion, so texts that ExpandTemplate inserts are not converted.
    ConvertLineBreaks(emailTemplate_.Message);
    ConvertLineBreaks(smsTemplate_.Message);
    // Cleared per event, so a server failure in one event does not block the next.
    deadServer_ = 0;
    // When both flags are set, the failure groups are notified.
    if (failure) {
        Notify(item, item.NotifyMailOffline, false);
        Notify(item, item.NotifySmsOffline, true);
    } else {
        Notify(item, item.NotifyMailOnline, false);
        Notify(item, item.NotifySmsOnline, true);
    }
}

void CActionNotifyEmail::Notify(const ConfigNode& item, const NotifyGroup& group, bool sms) {
    if (!group.Enabled) return;
    const MessageTemplate& t = sms ? smsTemplate_ : emailTemplate_;
    std::string subject = t.Subject;
    ExpandTemplate(item, subject, kSubjectCapacity, false);
    std::string body = t.Message;
    ExpandTemplate(item, body, kMessageCapacity, false);
    const std::string& defaults = sms ? sms_.DefaultRecipients : smtp_.DefaultRecipients;
    // DefaultList 1 selects the settings' default recipients; any other value selects the group's
    // own list.
    const std::string& recipients = group.DefaultList == 1 ? defaults : group.LocalRecipients;
    if (sms) {
        // Always plain text, whatever the SMS template's HtmlFormat says.
        SendNotification(item, recipients, sms_.SenderDisplayName, sms_.SenderEmail,
                         SubjectLine(subject), false, body);
    } else {
        SendNotification(item, recipients, smtp_.SenderDisplayName, smtp_.SenderEmail,
                         SubjectLine(subject), t.HtmlFormat != 0, body);
    }
}

void CActionNotifyEmail::SendNotification(const ConfigNode& item, const std::string& recipients,
                                          const std::string& senderName,
                                          const std::string& senderAddress,
                                          const std::string& subject, bool html,
                                          const std::string& body) {
    if (!mail_) {
        // A null factory, or a null result, logs one line for the whole list and leaves mail_
        // empty, so the next notification tries again.
        mail_ = factory_ ? factory_() : nullptr;
        if (!mail_) {
            // Dropped; the next notification tries again.
            LogFailed(item, recipients, -1, "the mail object could not be created");
            return;
        }
    }
    // Every piece between ";" is one recipient, untrimmed, an empty one too.
    const std::string list = CutToWidth(recipients, kRecipientsWidth);
    // For example, "a@x; b@y;" gives "a@x", " b@y" and "": three sends, the last one to an empty
    // address.
    size_t at = 0;
    for (;;) {
        const size_t semi = list.find(';', at);
        const std::string recipient = list.substr(at, semi == std::string::npos ? semi : semi - at);
        SendOne(item, recipient, senderName, senderAddress, subject, html, body);
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
}

void CActionNotifyEmail::SendOne(const ConfigNode& item, const std::string& recipient,
                                 const std::string& senderName, const std::string& senderAddress,
                                 const std::string& subject, bool html, const std::string& body) {
    // Checked before anything else, so later recipients are logged with the earlier transport code
    // instead of being sent.
    if (deadServer_ != 0) {
        LogFailed(item, recipient, deadServer_,
                  "not sent: the server failed earlier in this event");
        return;
    }
    if (ActionStopping()) {
        LogFailed(item, recipient, -1, "not sent: the service is stopping");
        return;
    }
    MailSession& m = *mail_;
    // The session is reused across sends, so each message clears it and sets its fields again.
    m.Clear();
    m.SetHostName(smtp_.Server);
    if (hostPort_ > 0) m.SetHostPort(hostPort_);
    if (!ApplyTransportSecurity(m, smtp_))
        LogFailed(item, recipient, smtp_.TlsMode,
                  "SMTP TlsMode is not 0 to 3: the mail component's own mode is used");
    m.SetFromAddress(senderAddress);
    m.SetFromName(senderName);
    // Credentials are set only when LogonRequired is nonzero.
    if (smtp_.LogonRequired != 0) {
        m.SetAccountName(smtp_.Login);
        m.SetAccountPassword(smtp_.Password);
    }
    m.SetBodyType(html ? 1 : 0);
    m.SetSubject(subject);
    m.SetBody(body);
    // The address also serves as its own display name.
    m.AddTo(recipient, recipient);
    m.Send();
    const int code = m.LastError();
    if (code == 0) return;
    LogFailed(item, recipient, code, m.LastErrorText());
    // Only transport failures mark the server as dead; a refused recipient still lets the next one
    // be tried.
    if (IsTransportFailure(code)) deadServer_ = code;
}

void CActionNotifyEmail::LogFailed(const ConfigNode& item, const std::string& recipient, int code,
                                   const std::string& text) {
    // Reads as "to <recipient> through <server>", plus ":<port>" when a port was given.
    std::string target = "to <" + recipient + "> through " + smtp_.Server;
    if (hostPort_ > 0) target += ":" + std::to_string(hostPort_);
    LogActionFailure(kActionName, item, target, code, text);
}

} // namespace wdl
