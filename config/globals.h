// The global settings sections of the tree file: one record per section with
// its keys, widths and defaults, and a read and a write for each. A missing
// key reads as its default, a missing section as all defaults (and the read
// leaves the section behind holding `EXISTS`, like every section read). A
// write replaces the whole section with every key in the listed order.
// Reads return the bytes the section read found; writes 1 on success, 0 when
// the file could not be written.
#pragma once

#include <cstdint>
#include <string>

namespace wdl {

struct ConfigStore;

inline constexpr const char* kDefaultSenderEmail = "administrator@example.com";
inline constexpr const char* kDefaultSenderName = "Orvanta Wardline";
inline constexpr const char* kDefaultSubject = "<% OCCURENCE %>: <% DISPLAYNAME %>";
inline constexpr const char* kDefaultMessage =
    "Message from Orvanta Wardline, <% DATE %> <%TIME %>:||||Item:||    <% DISPLAYNAME "
    "%>||Result:||    <% RESULT %>||Explanation:||    <% EXPLANATION %>";

// Section `SMTP`. `Password` is the clear password in memory; the file keeps
// it protected.
struct SmtpSettings {
    std::string Server;
    std::string Login;
    std::string Password;
    int32_t SpaAuthentication = 0;
    int32_t LogonRequired = 0;
    std::string SenderEmail = kDefaultSenderEmail;
    std::string SenderDisplayName = kDefaultSenderName;
    std::string DefaultRecipients; // at most 1023
    // Mail encryption: 0 none, 1 STARTTLS when offered, 2 STARTTLS required,
    // 3 TLS from the first byte; TlsVerify 1 checks the server's certificate.
    int32_t TlsMode = 1;
    int32_t TlsVerify = 0;
};

// Sections `EmailTemplate` and `SmsTemplate`.
struct MessageTemplate {
    std::string Subject = kDefaultSubject;
    int32_t HtmlFormat = 0;
    std::string Message = kDefaultMessage; // at most 2048; "||" stands for a line break
};

// Section `NetSendTemplate`.
struct NetSendTemplate {
    std::string Message = kDefaultMessage;
};

// Section `NetSend`.
struct NetSendSettings {
    std::string DefaultRecipients;
};

// Section `Sms`.
struct SmsSettings {
    std::string SenderEmail = kDefaultSenderEmail;
    std::string SenderDisplayName = kDefaultSenderName;
    std::string DefaultRecipients;
};

// Section `GuiLog` of the tree file: the number of activity-log ring slots.
struct GuiLogSettings {
    int32_t MaxEntries = 100;
};

// Section `FileLog`: the text log.
struct FileLogSettings {
    int32_t Enabled = 1;
    std::string Path; // default: root + "server/logs"
    int32_t MaxSizeKB = 1024;
    int32_t BackupIfNeeded = 1;
};

// Section `Pager`: the modem of the pager action.
struct PagerSettings {
    int32_t Port = 1;
    int32_t BaudRate = 19200;
    std::string DialPrefix;
    std::string DialString;
    int32_t SwFlowControl = 0;
    int32_t HwFlowControl = 1;
    int32_t Pulse = 0;
};

enum class TemplateKind { Email, Sms };

uint32_t ReadSmtp(ConfigStore& store, SmtpSettings& out);
int WriteSmtp(const ConfigStore& store, const SmtpSettings& in);
uint32_t ReadTemplate(ConfigStore& store, TemplateKind kind, MessageTemplate& out);
int WriteTemplate(const ConfigStore& store, TemplateKind kind, const MessageTemplate& in);
uint32_t ReadNetSendTemplate(ConfigStore& store, NetSendTemplate& out);
int WriteNetSendTemplate(const ConfigStore& store, const NetSendTemplate& in);
uint32_t ReadNetSend(ConfigStore& store, NetSendSettings& out);
int WriteNetSend(const ConfigStore& store, const NetSendSettings& in);
uint32_t ReadSms(ConfigStore& store, SmsSettings& out);
int WriteSms(const ConfigStore& store, const SmsSettings& in);
uint32_t ReadGuiLog(ConfigStore& store, GuiLogSettings& out);
int WriteGuiLog(const ConfigStore& store, const GuiLogSettings& in);
uint32_t ReadFileLog(ConfigStore& store, FileLogSettings& out);
int WriteFileLog(const ConfigStore& store, const FileLogSettings& in);
uint32_t ReadPager(ConfigStore& store, PagerSettings& out);
int WritePager(const ConfigStore& store, const PagerSettings& in);

// The text log directory when `Path` is not set: root + "server/logs".
std::string DefaultLogDirectory(const ConfigStore& store);

} // namespace wdl
