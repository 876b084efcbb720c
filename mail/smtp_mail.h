// The SmtpMail object: a message and its connection settings, sent over
// SMTP or handed to the pickup directory. Reachable through the automation
// layer ("Orvanta.SmtpMail") and usable directly from C++.
#pragma once

#include "automation/dispatch_object.h"
#include "mail/mime_message.h"
#include "mail/smtp_connection.h"

#include <memory>
#include <string>

namespace wdl::mail {

using automation::HRESULT;

// Error codes the objects set in LastError besides the connection's.
enum MailError : int {
    kErrSenderInvalid = 5,
    kErrRecipientInvalid = 8,
    kErrAttachmentMissing = 9,
    kErrPickupDirectory = 11,
    kErrPickupFile = 12,
};

// String properties pass through buffers of this many bytes; longer values
// are cut (never inside a UTF-8 character).
inline constexpr size_t kMaxStringProperty = 4096;
std::string CutToLimit(std::string s);

class SmtpMail : public automation::DispatchObject {
  public:
    static constexpr const char* kClsid = "{5D6D4BCF-3423-4A7F-84B2-9B71DD672885}";
    static constexpr const char* kProgId = "Orvanta.SmtpMail.1";
    static constexpr const char* kIndependentProgId = "Orvanta.SmtpMail";

    SmtpMail();

    // Properties; setters cut to kMaxStringProperty.
    std::string HostName() const { return host_; }
    void SetHostName(std::string v) { host_ = CutToLimit(std::move(v)); }
    int HostPort() const { return conn_->port; }
    void SetHostPort(int v) { conn_->port = v; }
    std::string FromAddress() const { return msg_->from.address; }
    void SetFromAddress(std::string v) { msg_->from.address = CutToLimit(std::move(v)); }
    std::string FromName() const { return msg_->from.name; }
    void SetFromName(std::string v) { msg_->from.name = CutToLimit(std::move(v)); }
    std::string ReplyAddress() const { return msg_->reply.address; }
    void SetReplyAddress(std::string v) { msg_->reply.address = CutToLimit(std::move(v)); }
    std::string Organization() const { return msg_->organization; }
    void SetOrganization(std::string v) { msg_->organization = CutToLimit(std::move(v)); }
    std::string Subject() const { return msg_->subject; }
    void SetSubject(std::string v) { msg_->subject = CutToLimit(std::move(v)); }
    int BodyType() const { return bodyType_; }
    void SetBodyType(int v);
    std::string Body() const;
    // S_FALSE, changing nothing, when the message already has a body.
    HRESULT SetBody(const std::string& text);
    std::string AccountName() const { return conn_->accountName; }
    void SetAccountName(std::string v) { conn_->accountName = CutToLimit(std::move(v)); }
    std::string AccountPassword() const { return conn_->accountPassword; }
    void SetAccountPassword(std::string v) { conn_->accountPassword = CutToLimit(std::move(v)); }
    int Priority() const { return msg_->priority; }
    void SetPriority(int v) { msg_->priority = v; }
    // TLS: 0 none, 1 STARTTLS when offered,
    // 2 STARTTLS required, 3 TLS from the first byte. A value outside 0..3
    // is refused (false) and changes nothing.
    int TlsMode() const { return conn_->tlsMode; }
    bool SetTlsMode(int v);
    // Checks the certificate chain against the system store (and TlsCaFile)
    // and the host name.
    bool TlsVerify() const { return conn_->tlsVerify; }
    void SetTlsVerify(bool v) { conn_->tlsVerify = v; }
    // A PEM file of further trusted certificates.
    std::string TlsCaFile() const { return conn_->tlsCaFile; }
    void SetTlsCaFile(std::string v) { conn_->tlsCaFile = CutToLimit(std::move(v)); }
    int LastError() const { return lastError_; }
    // A readable text for LastError: the TLS library's reason for the TLS
    // codes, the server's reply for a reply code, else a fixed text.
    std::string LastErrorText() const;
    static std::string Version() { return "2.1"; }
    static std::string Build() { return "1000"; }

    void AddTo(std::string address, std::string name);
    void AddCc(std::string address, std::string name);
    void AddBcc(std::string address, std::string name);
    void AddAttachment(std::string path);

    void Send();
    void Queue();
    void Clear();

    // The connection of the current record (tests shorten its timeout).
    SmtpConnection& connection() { return *conn_; }
    MailMessage& message() { return *msg_; }

  private:
    void registerMembers();
    bool validate();
    void ensureBody();
    std::string bodyContentType() const;

    std::string host_;
    std::unique_ptr<SmtpConnection> conn_;
    std::unique_ptr<MailMessage> msg_;
    int bodyType_ = 0;
    int attachmentCounter_ = 1;
    int lastError_ = 0;
    std::string errorReply_; // the server's reply that made lastError_
};

} // namespace wdl::mail
