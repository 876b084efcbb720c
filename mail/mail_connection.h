// What the SMTP and NNTP connections share: the socket, the reply timeout,
// the recorded error and the command-and-reply primitive `Exchange`.
#pragma once

#include "mail/transport.h"

#include <chrono>
#include <string>
#include <vector>

namespace wdl::mail {

// Error codes of the connection (beside server reply codes and -1).
enum ConnectionError : int {
    kErrResolve = 1,
    kErrSocket = 2,
    kErrConnect = 3,
    kErrTransport = 4,
    kErrNoRecipient = 7,
    // TLS: STARTTLS required but not offered or
    // refused; the handshake failed; the certificate was not trusted.
    kErrTlsUnavailable = 13,
    kErrTlsHandshake = 14,
    kErrTlsVerify = 15,
    kErrGreeting = 200,
    kErrGreetingCommand = 201,
};

// A command line longer than this is refused rather than cut.
inline constexpr size_t kMaxCommandLine = 259;
inline constexpr size_t kMaxHostName = 259;
inline constexpr size_t kChunkSize = 1024;

class MailConnection {
  public:
    MailConnection() = default;
    virtual ~MailConnection();
    MailConnection(const MailConnection&) = delete;
    MailConnection& operator=(const MailConnection&) = delete;

    // Fields the owning object and the tests set directly.
    int port = 25;
    std::chrono::milliseconds replyTimeout{30000};
    std::string accountName;
    std::string accountPassword;

    int errorCode() const { return errorCode_; }
    const std::string& lastReply() const { return lastReply_; }
    // The lines of the last reply before its last one (kept up to a bound).
    const std::vector<std::string>& earlierLines() const { return earlierLines_; }
    // True when a line of the last reply names `keyword` as its first word
    // after the code ("250-STARTTLS", "250 AUTH PLAIN LOGIN").
    bool ReplyListsKeyword(const char* keyword) const;
    // True when a line of the last reply lists `mechanism` after `AUTH`
    // (or the older `AUTH=` form).
    bool ReplyListsAuth(const char* mechanism) const;
    bool greeted() const { return greeted_; }
    bool isOpen() const { return transport_.isOpen(); }
    bool isTls() const { return transport_.isTls(); }
    // Why the last TLS handshake or certificate check failed.
    const std::string& tlsReason() const { return tlsReason_; }

    // Sends `command` (none when null) and reads the reply: its code, or -1
    // with 4 recorded when the transport failed.
    int Exchange(const std::string* command);
    int Exchange(const std::string& command) { return Exchange(&command); }

    // Sets the error code; -1 also means the conversation is lost, so no
    // closing command will be sent.
    void RecordError(int code);

    // Asked after a refusal whether to authenticate again; told about errors,
    // replies and the progress of long commands.
    virtual bool OnRefusal(int code, const std::string& reply);
    virtual void OnError(int code, const std::string& reply);
    virtual void OnReply(const std::string* command, int code, const std::string& reply);
    virtual bool OnProgress(const std::string& data, size_t sent, size_t total);

  protected:
    // Resolves `host`, creates the socket and connects; records 1, 2 or 3.
    bool Connect(const std::string& host);
    // Shuts the socket down both ways and closes it.
    void CloseSocket();
    // TLS on the open connection, checked against the host name given to
    // Connect; records kErrTlsHandshake or kErrTlsVerify and closes the
    // socket when it fails.
    bool StartTls(bool verify, const std::string& caFile);
    void SetTlsReason(std::string reason) { tlsReason_ = std::move(reason); }
    // Lets a protocol read its own code out of a reply.
    virtual int ReplyCode(const std::string& reply);

    bool greeted_ = false;

  private:
    Transport transport_;
    std::string host_;
    std::string tlsReason_;
    int errorCode_ = 0;
    std::string lastReply_;
    std::vector<std::string> earlierLines_;
};

} // namespace wdl::mail
