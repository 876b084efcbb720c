// The SMTP client dialogue as a state machine: every state sends one
// command (perform) and handles its reply (handleReply); setState is the
// only place the state changes. Open runs [TLS handshake ->] Greeting ->
// Ehlo [-> StartTls -> TLS handshake -> Ehlo] [-> Helo]
// [-> AuthLogin -> AuthAnswer... | AuthPlain] [-> AuthCancel], Transmit
// runs MailFrom [-> Auth...]
// -> Rcpt... -> Data -> Content, Close runs Quit.
#pragma once

#include "mail/mail_connection.h"
#include "mail/mime_message.h"

#include <string>
#include <vector>

namespace wdl::mail {

enum class SmtpState {
    Stop,
    Greeting,
    Ehlo,
    Helo,
    StartTls,
    AuthLogin,
    AuthPlain,
    AuthAnswer,
    AuthCancel,
    MailFrom,
    Rcpt,
    Data,
    Content,
    Quit,
};

const char* SmtpStateName(SmtpState s);

// MAIL FROM answered 530 is retried after authentication this many times in all.
inline constexpr int kMaxMailFromAttempts = 3;
// AUTH LOGIN asks for the account name and the password; a further
// challenge ends the exchange.
inline constexpr int kMaxLoginChallenges = 2;

// What a LOGIN challenge asks for, read without regard to case, blanks,
// NUL or a trailing colon: "Username:", "User Name\0" and "username" are
// all "username"; other wordings come back as they are, normalised.
std::string ChallengeWord(const std::string& decoded);

// How the connection uses TLS.
enum TlsMode : int {
    kTlsNone = 0,
    kTlsWhenOffered = 1, // STARTTLS when the server lists it
    kTlsRequired = 2,    // STARTTLS, or no mail at all
    kTlsImplicit = 3,    // TLS from the first byte (port 465)
};

class SmtpConnection : public MailConnection {
  public:
    // TLS settings (SmtpMail's TlsMode, TlsVerify and TlsCaFile).
    int tlsMode = kTlsWhenOffered;
    bool tlsVerify = false;
    std::string tlsCaFile;

    // Connects, reads the greeting, greets and authenticates; on failure the
    // socket is closed and errorCode() says why.
    bool Open(const std::string& host);
    // Envelope and data: 0, or the recorded error code.
    int Transmit(MailMessage& m);
    // AUTH LOGIN when an account name is set: 0, or the failing reply code.
    int Authenticate();
    // QUIT when greeted, then the socket goes.
    void Close();

    // The name this host introduces itself with, at most 63 characters.
    static std::string ComputerName();

    SmtpState state() const { return state_; }

  private:
    void setState(SmtpState s);
    // Drives the machine from the current state until Stop.
    void run();
    int perform();
    void handleReply(int code);

    void enterAuthentication(SmtpState resume);
    void finishAuthentication(int result);
    void answerChallenge();
    void handleAuthResult(int code);
    void giveUpAuthentication(int code);
    void nextRecipient();
    void greetingAccepted();
    void failOpen(int code);
    void finish(int result);

    SmtpState state_ = SmtpState::Stop;
    int result_ = 0;
    bool authenticate_ = false;
    // The server lists PLAIN but not LOGIN among its mechanisms.
    bool plainOnly_ = false;

    // Authentication sub-dialogue.
    SmtpState authResume_ = SmtpState::Stop;
    int authResult_ = 0;
    std::string authAnswer_;
    int challenges_ = 0;

    // Transmission.
    MailMessage* message_ = nullptr;
    int mailFromAttempts_ = 0;
    std::vector<std::string> recipients_;
    size_t rcptIndex_ = 0;
    int accepted_ = 0;
    int lastRecipientResult_ = 0;
};

} // namespace wdl::mail
