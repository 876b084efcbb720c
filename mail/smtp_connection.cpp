/*
 * Runs the SMTP dialogue as a loop over states: perform sends the state's command and returns the
 * reply code, handleReply chooses the next state, and finish stops the loop with a result. Open
 * covers greeting, EHLO or HELO, STARTTLS and optional authentication; Transmit covers MAIL FROM,
 * RCPT, DATA and the content; Close sends QUIT. Authentication is entered with a state to resume
 * afterwards, so the same steps serve Open, Authenticate and a MAIL FROM refused with 530.
 */
#include "mail/smtp_connection.h"

#include "mail/compose.h"
#include "mail/encoders.h"

#include <cctype>
#include <unistd.h>

namespace wdl::mail {

const char* SmtpStateName(SmtpState s) {
    switch (s) {
    case SmtpState::Stop:
        return "STOP";
    case SmtpState::Greeting:
        return "GREETING";
    case SmtpState::Ehlo:
        return "EHLO";
    case SmtpState::Helo:
        return "HELO";
    case SmtpState::StartTls:
        return "STARTTLS";
    case SmtpState::AuthLogin:
        return "AUTH LOGIN";
    case SmtpState::AuthPlain:
        return "AUTH PLAIN";
    case SmtpState::AuthAnswer:
        return "AUTH ANSWER";
    case SmtpState::AuthCancel:
        return "AUTH CANCEL";
    case SmtpState::MailFrom:
        return "MAIL FROM";
    case SmtpState::Rcpt:
        return "RCPT";
    case SmtpState::Data:
        return "DATA";
    case SmtpState::Content:
        return "CONTENT";
    case SmtpState::Quit:
        return "QUIT";
    }
    return "?";
}

std::string SmtpConnection::ComputerName() {
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even when
    // gethostname fills the rest; a failure gives "localhost".
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    std::string s(name);
    if (s.size() > 63) s.resize(63);
    return s;
}

void SmtpConnection::setState(SmtpState s) {
    state_ = s;
}

void SmtpConnection::run() {
    while (state_ != SmtpState::Stop)
        handleReply(perform());
}

void SmtpConnection::finish(int result) {
    result_ = result;
    setState(SmtpState::Stop);
}

int SmtpConnection::perform() {
    switch (state_) {
    case SmtpState::Greeting:
        return Exchange(nullptr);
    case SmtpState::Ehlo:
        return Exchange("EHLO " + ComputerName() + "\r\n");
    case SmtpState::Helo:
        return Exchange("HELO " + ComputerName() + "\r\n");
    case SmtpState::StartTls:
        return Exchange("STARTTLS\r\n");
    case SmtpState::AuthLogin:
        return Exchange("AUTH LOGIN\r\n");
    case SmtpState::AuthPlain: {
        std::string response;
        // The PLAIN response is an empty authorization identity, then the account name and
        // password, each preceded by a NUL byte.
        response += '\0';
        response += accountName;
        response += '\0';
        response += accountPassword;
        return Exchange("AUTH PLAIN " + EncodeBase64(response) + "\r\n");
    }
    case SmtpState::AuthAnswer:
        return Exchange(authAnswer_ + "\r\n");
    case SmtpState::AuthCancel:
        return Exchange("*\r\n");
    case SmtpState::MailFrom:
        return Exchange("MAIL FROM: <" + message_->from.address + ">\r\n");
    case SmtpState::Rcpt:
        // rcptIndex_ is set by nextRecipient, which enters this state only for an address that
        // fits a command line.
        return Exchange("RCPT TO: <" + recipients_[rcptIndex_] + ">\r\n");
    case SmtpState::Data:
        return Exchange("DATA\r\n");
    case SmtpState::Content: {
        std::string text = ComposeMessage(*message_);
        text += "\r\n.\r\n";
        return Exchange(text);
    }
    case SmtpState::Quit:
        return Exchange("QUIT\r\n");
    case SmtpState::Stop:
        break;
    }
    return -1;
}

void SmtpConnection::handleReply(int code) {
    switch (state_) {
    case SmtpState::Greeting:
        if (code != 220) {
            failOpen(kErrGreeting);
        } else {
            setState(SmtpState::Ehlo);
        }
        return;
    case SmtpState::Ehlo:
    case SmtpState::Helo:
        if (code == 250) {
            if (state_ == SmtpState::Ehlo) {
                authenticate_ = true;
                // LOGIN is preferred whenever the server lists it; PLAIN is used only when it is
                // listed alone.
                plainOnly_ = ReplyListsAuth("PLAIN") && !ReplyListsAuth("LOGIN");
                if (!isTls() && tlsMode != kTlsNone && ReplyListsKeyword("STARTTLS")) {
                    setState(SmtpState::StartTls);
                    return;
                }
            }
            greetingAccepted();
        } else if (state_ == SmtpState::Ehlo) {
            // HELO brings no extension list, so no authentication follows it.
            authenticate_ = false;
            setState(SmtpState::Helo);
        } else {
            // The reply code is recorded first so that a -1 marks the conversation lost before the
            // greeting error takes its place.
            RecordError(code);
            CloseSocket();
            RecordError(kErrGreetingCommand);
            finish(kErrGreetingCommand);
        }
        return;
    case SmtpState::StartTls:
        // Once STARTTLS is sent there is no way back to plain text: a
        // refusal or a failed handshake ends the send.
        if (code != 220) {
            SetTlsReason(code < 0 ? "no reply to STARTTLS" : "STARTTLS refused: " + lastReply());
            failOpen(kErrTlsUnavailable);
        } else if (StartTls(tlsVerify, tlsCaFile)) {
            authenticate_ = false;
            // Authentication waits for the EHLO sent under TLS.
            setState(SmtpState::Ehlo); // the extensions may differ under TLS
        } else {
            // StartTls has already recorded its error and closed the socket.
            finish(errorCode());
        }
        return;
    case SmtpState::AuthLogin:
        if (code == 334) {
            answerChallenge();
        } else {
            // The answer of OnRefusal is not used here: a refused AUTH LOGIN ends authentication
            // with its code and no retry.
            OnRefusal(code, lastReply());
            finishAuthentication(code);
        }
        return;
    case SmtpState::AuthPlain:
        // The response went with the command: a challenge now is unexpected.
        if (code == 334)
            giveUpAuthentication(334);
        else
            handleAuthResult(code);
        return;
    case SmtpState::AuthAnswer:
        if (code == 334)
            answerChallenge();
        else
            handleAuthResult(code);
        return;
    case SmtpState::AuthCancel:
        if (code < 0) {
            // No answer to the cancel: the dialogue is out of step, and
            // nothing more may be sent on it.
            CloseSocket();
            RecordError(authResult_);
            finish(authResult_);
        } else {
            // The reply to "*" is not checked; the result kept from the failure is the one
            // reported.
            finishAuthentication(authResult_);
        }
        return;
    case SmtpState::MailFrom:
        if (code == 530) {
            // A 530 asks for authentication before mail: it is tried again, then MAIL FROM again,
            // until the attempt count reaches kMaxMailFromAttempts.
            if (++mailFromAttempts_ >= kMaxMailFromAttempts) {
                RecordError(530);
                finish(530);
            } else {
                enterAuthentication(SmtpState::MailFrom);
            }
        } else if (code == 250) {
            rcptIndex_ = 0;
            nextRecipient();
        } else {
            RecordError(code);
            finish(code);
        }
        return;
    case SmtpState::Rcpt:
        // Each refused recipient is reported and skipped; sending goes on while at least one is
        // accepted.
        if (code == 250 || code == 251)
            ++accepted_;
        else
            OnRefusal(code, lastReply());
        lastRecipientResult_ = code;
        ++rcptIndex_;
        nextRecipient();
        return;
    case SmtpState::Data:
        if (code == 354) {
            setState(SmtpState::Content);
        } else {
            RecordError(code);
            finish(code);
        }
        return;
    case SmtpState::Content:
        if (code != 250) RecordError(code);
        finish(code == 250 ? 0 : code);
        return;
    case SmtpState::Quit:
        if (code != 221) RecordError(code);
        finish(0);
        return;
    case SmtpState::Stop:
        return;
    }
}

// Empty addresses count as accepted without a command; addresses too long
// for a command line are refused here, never sent cut.
void SmtpConnection::nextRecipient() {
    for (; rcptIndex_ < recipients_.size(); ++rcptIndex_) {
        const std::string& addr = recipients_[rcptIndex_];
        if (addr.empty()) {
            ++accepted_;
            lastRecipientResult_ = 0;
        } else if (addr.size() + 13 > kMaxCommandLine) {
            lastRecipientResult_ = -1;
        } else {
            setState(SmtpState::Rcpt);
            return;
        }
    }
    // With none accepted the last recipient's result is the error: a single address that is too
    // long gives -1.
    if (accepted_ == 0) {
        RecordError(lastRecipientResult_);
        finish(lastRecipientResult_);
    } else {
        setState(SmtpState::Data);
    }
}

void SmtpConnection::greetingAccepted() {
    // Reached only after EHLO or HELO without a STARTTLS step, so a required TLS that is missing
    // ends Open here.
    if (tlsMode == kTlsRequired && !isTls()) {
        SetTlsReason("the server does not offer STARTTLS");
        failOpen(kErrTlsUnavailable);
        return;
    }
    greeted_ = true;
    // Open ends with 0 whether or not authentication succeeds; its result is kept in authResult_.
    if (authenticate_)
        enterAuthentication(SmtpState::Stop);
    else
        finish(0);
}

void SmtpConnection::failOpen(int code) {
    CloseSocket();
    RecordError(code);
    finish(code);
}

void SmtpConnection::enterAuthentication(SmtpState resume) {
    authResume_ = resume;
    // Without an account name no authentication command is sent and the result is 0.
    if (accountName.empty()) {
        finishAuthentication(0);
        return;
    }
    challenges_ = 0;
    setState(plainOnly_ ? SmtpState::AuthPlain : SmtpState::AuthLogin);
}

void SmtpConnection::handleAuthResult(int code) {
    if (code == 235) {
        finishAuthentication(0);
    } else if (code == 535 && OnRefusal(code, lastReply())) {
        enterAuthentication(authResume_);
    } else {
        RecordError(code);
        finishAuthentication(code);
    }
}

// RFC 4954: "*" cancels the exchange and the server answers it, so the next
// command is read as a command again.
void SmtpConnection::giveUpAuthentication(int code) {
    RecordError(code);
    authResult_ = code;
    setState(SmtpState::AuthCancel);
}

void SmtpConnection::finishAuthentication(int result) {
    authResult_ = result;
    // Any other resume state is entered even after a failure, so MAIL FROM is sent again.
    if (authResume_ == SmtpState::Stop)
        finish(0); // authentication never stops Open
    else
        setState(authResume_);
}

// Lower-cases the decoded challenge, drops spaces, tabs and NULs and trims trailing colons: "User
// Name:" and "Username:" both give "username", "Password:" gives "password".
std::string ChallengeWord(const std::string& decoded) {
    std::string word;
    for (unsigned char c : decoded)
        if (c != ' ' && c != '\t' && c != '\0') word += char(std::tolower(c));
    while (!word.empty() && word.back() == ':')
        word.pop_back();
    return word;
}

// Servers word the two LOGIN challenges differently ("Username:", the
// SASL mechanism's "User Name"); one neither names is answered by its
// place in the exchange, as the mechanism fixes the order.
void SmtpConnection::answerChallenge() {
    if (challenges_ >= kMaxLoginChallenges) {
        giveUpAuthentication(334);
        return;
    }
    std::string asked =
        ChallengeWord(DecodeBase64(lastReply().size() > 4 ? lastReply().substr(4) : ""));
    // An unrecognised first challenge is answered with the name and a later one with the password.
    bool wantsName = asked == "username" || (asked != "password" && challenges_ == 0);
    ++challenges_;
    authAnswer_ = EncodeBase64(wantsName ? accountName : accountPassword);
    setState(SmtpState::AuthAnswer);
}

bool SmtpConnection::Open(const std::string& host) {
    greeted_ = false;
    authenticate_ = false;
    plainOnly_ = false;
    SetTlsReason("");
    if (!Connect(host)) return false;
    // Implicit TLS starts before the greeting is read; StartTls records its own error on failure.
    if (tlsMode == kTlsImplicit && !StartTls(tlsVerify, tlsCaFile)) return false;
    setState(SmtpState::Greeting);
    run();
    return result_ == 0;
}

// Runs authentication on its own and returns its code, as Open's result does not show it.
int SmtpConnection::Authenticate() {
    enterAuthentication(SmtpState::Stop);
    run();
    return authResult_;
}

int SmtpConnection::Transmit(MailMessage& m) {
    // Blind copies alone do not count as recipients.
    if (m.to.empty() && m.cc.empty()) {
        RecordError(kErrNoRecipient);
        return kErrNoRecipient;
    }
    message_ = &m;
    mailFromAttempts_ = 0;
    accepted_ = 0;
    lastRecipientResult_ = 0;
    recipients_.clear();
    for (const auto* list : {&m.to, &m.cc, &m.bcc})
        for (const Mailbox& mb : *list)
            recipients_.push_back(mb.address);
    if (m.from.address.empty()) {
        // With no sender address MAIL FROM is skipped and the recipients are sent straight away.
        rcptIndex_ = 0;
        nextRecipient();
    } else if (m.from.address.size() + 15 > kMaxCommandLine) {
        RecordError(5);
        finish(5);
    } else {
        setState(SmtpState::MailFrom);
    }
    run();
    message_ = nullptr;
    return result_;
}

void SmtpConnection::Close() {
    // QUIT is sent only when the socket is open and the greeting was accepted; the socket is
    // closed either way.
    if (isOpen() && greeted_) {
        setState(SmtpState::Quit);
        run();
    }
    greeted_ = false;
    CloseSocket();
}

} // namespace wdl::mail
