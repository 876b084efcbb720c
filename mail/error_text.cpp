/*
 * Turns a mail error or reply code into one readable line. fixedText holds the sentences for the
 * library's own codes and for a few reply codes. MailErrorText falls back to the bare number, then
 * adds the TLS reason or the server's reply as detail.
 */
#include "mail/error_text.h"

#include "mail/mail_connection.h"
#include "mail/smtp_mail.h"

namespace wdl::mail {

namespace {

const char* fixedText(int code) {
    switch (code) {
    case 0:
        return "no error";
    case kErrResolve:
        return "host name could not be resolved";
    case kErrSocket:
        return "socket could not be created";
    case kErrConnect:
        return "TCP connection failed";
    case kErrTransport:
    // -1 shares the transport text, so a bare -1 result reads the same as kErrTransport.
    case -1:
        return "connection lost or no complete reply in time";
    case kErrSenderInvalid:
        return "sender address invalid";
    case kErrNoRecipient:
        return "no recipient";
    case kErrRecipientInvalid:
        return "a recipient address contains no \"@\"";
    case kErrAttachmentMissing:
        return "an attachment file does not exist";
    case kErrPickupDirectory:
        return "pickup directory missing or not a directory";
    case kErrPickupFile:
        return "pickup file could not be created";
    case kErrTlsUnavailable:
        return "the server does not offer STARTTLS";
    case kErrTlsHandshake:
        return "TLS handshake failed";
    case kErrTlsVerify:
        return "server certificate not trusted";
    case kErrGreeting:
        return "SMTP server greeting was not 220";
    case kErrGreetingCommand:
        return "SMTP greeting command was refused";
    case 334:
        return "authentication: unexpected challenge";
    }
    // Null makes MailErrorText fall back to "server replied" and the number.
    return nullptr;
}

} // namespace

std::string MailErrorText(int code, const std::string& reply, const std::string& tlsReason) {
    std::string text;
    if (const char* fixed = fixedText(code))
        text = fixed;
    else
        text = "server replied " + std::to_string(code);
    // For the three TLS codes a non-empty TLS reason wins over the reply. Otherwise any code of
    // 100 or more gets the reply, so 550 with reply "550 no such user" gives "server replied 550:
    // 550 no such user".
    if ((code == kErrTlsHandshake || code == kErrTlsVerify || code == kErrTlsUnavailable) &&
        !tlsReason.empty())
        text += ": " + tlsReason;
    else if (code >= 100 && !reply.empty())
        text += ": " + reply;
    return text;
}

} // namespace wdl::mail
