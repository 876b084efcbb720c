/*
 * Reads and writes the global settings sections of the tree file: SMTP, message templates, network
 * messages, SMS, GUI log, file log and pager. Each reader does one ReadSection into the store's
 * buffer, then fetches every key with a width limit and a default, usually taken from a
 * default-constructed settings struct. Each writer builds a PairList and replaces the whole
 * section through PutSection. Readers return the byte count ReadSection reported.
 */
#include "config/globals.h"

#include "config/config_node.h"
#include "config/config_store.h"
#include "config/secrets.h"
#include "config/text_clean.h"

namespace wdl {

namespace {

// Text and Number look keys up in the buffer of the last ReadSection on this store. They must
// therefore follow the matching ReadSection, with no other section read in between.
std::string Text(const ConfigStore& s, const char* key, const std::string& def, size_t width) {
    return GetString(s, key, def.c_str(), width);
}

// GetNumber yields a long, which goes through ClampInt32 before landing in the 32-bit settings
// fields.
int32_t Number(const ConfigStore& s, const char* key, int32_t def) {
    return ClampInt32(GetNumber(s, key, def));
}

// Every text key goes through OneLine with the same width its reader uses, so a value written can
// be read back at full length.
void AddText(PairList& p, const char* key, const std::string& value, size_t width) {
    p.Add(key, OneLine(value, width));
}

int Put(const ConfigStore& s, const char* section, const PairList& p) {
    return PutSection(section, p.data(), s.treeFile);
}

// Any kind other than Email selects SmsTemplate.
const char* TemplateSection(TemplateKind kind) {
    return kind == TemplateKind::Email ? "EmailTemplate" : "SmsTemplate";
}

} // namespace

// Built with BuildPath like every other store path, so it follows the store's root.
std::string DefaultLogDirectory(const ConfigStore& store) {
    return BuildPath(store.root, "server/logs");
}

uint32_t ReadSmtp(ConfigStore& store, SmtpSettings& out) {
    uint32_t got = ReadSection(store, "SMTP", store.treeFile);
    const SmtpSettings def;
    out.Server = Text(store, "Server", def.Server, kTextWidth);
    out.Login = Text(store, "Login", def.Login, kTextWidth);
    // The stored form is read up to kStoredSecretWidth and passed to RevealSecret with the root
    // and a label. Only the revealed text is cut to kTextWidth. The label must match the one
    // WriteSmtp uses.
    out.Password = CutToWidth(
        RevealSecret(store.root, Text(store, "Password", "", kStoredSecretWidth), "SMTP Password"),
        kTextWidth);
    out.SpaAuthentication = Number(store, "SpaAuthentication", def.SpaAuthentication);
    out.LogonRequired = Number(store, "LogonRequired", def.LogonRequired);
    out.SenderEmail = Text(store, "SenderEmail", def.SenderEmail, kTextWidth);
    out.SenderDisplayName = Text(store, "SenderDisplayName", def.SenderDisplayName, kTextWidth);
    out.DefaultRecipients =
        Text(store, "DefaultRecipients", def.DefaultRecipients, kRecipientsWidth);
    out.TlsMode = Number(store, "TlsMode", def.TlsMode);
    out.TlsVerify = Number(store, "TlsVerify", def.TlsVerify);
    return got;
}

int WriteSmtp(const ConfigStore& store, const SmtpSettings& in) {
    PairList p;
    AddText(p, "Server", in.Server, kTextWidth);
    AddText(p, "Login", in.Login, kTextWidth);
    // The password skips AddText: the clear text is cut to kTextWidth, and ProtectSecret's result
    // is written as it stands, under the label ReadSmtp reveals with.
    p.Add("Password",
          ProtectSecret(store.root, CutToWidth(in.Password, kTextWidth), "SMTP Password"));
    AddText(p, "SenderEmail", in.SenderEmail, kTextWidth);
    AddText(p, "SenderDisplayName", in.SenderDisplayName, kTextWidth);
    // The key order in the written section differs from the reader's order, which does not matter
    // because lookups go by key.
    p.Add("SpaAuthentication", long(in.SpaAuthentication));
    p.Add("LogonRequired", long(in.LogonRequired));
    AddText(p, "DefaultRecipients", in.DefaultRecipients, kRecipientsWidth);
    p.Add("TlsMode", long(in.TlsMode));
    p.Add("TlsVerify", long(in.TlsVerify));
    return Put(store, "SMTP", p);
}

uint32_t ReadTemplate(ConfigStore& store, TemplateKind kind, MessageTemplate& out) {
    uint32_t got = ReadSection(store, TemplateSection(kind), store.treeFile);
    const MessageTemplate def;
    out.Subject = Text(store, "Subject", def.Subject, kTextWidth);
    out.HtmlFormat = Number(store, "HtmlFormat", def.HtmlFormat);
    out.Message = Text(store, "Message", def.Message, kTemplateWidth);
    return got;
}

int WriteTemplate(const ConfigStore& store, TemplateKind kind, const MessageTemplate& in) {
    PairList p;
    AddText(p, "Subject", in.Subject, kTextWidth);
    p.Add("HtmlFormat", long(in.HtmlFormat));
    AddText(p, "Message", in.Message, kTemplateWidth);
    return Put(store, TemplateSection(kind), p);
}

uint32_t ReadNetSendTemplate(ConfigStore& store, NetSendTemplate& out) {
    uint32_t got = ReadSection(store, "NetSendTemplate", store.treeFile);
    out.Message = Text(store, "Message", NetSendTemplate().Message, kTemplateWidth);
    return got;
}

int WriteNetSendTemplate(const ConfigStore& store, const NetSendTemplate& in) {
    PairList p;
    AddText(p, "Message", in.Message, kTemplateWidth);
    return Put(store, "NetSendTemplate", p);
}

uint32_t ReadNetSend(ConfigStore& store, NetSendSettings& out) {
    uint32_t got = ReadSection(store, "NetSend", store.treeFile);
    // DefaultRecipients of NetSend here, and of Sms below, defaults to empty rather than to a
    // struct member.
    out.DefaultRecipients = Text(store, "DefaultRecipients", "", kRecipientsWidth);
    return got;
}

int WriteNetSend(const ConfigStore& store, const NetSendSettings& in) {
    PairList p;
    AddText(p, "DefaultRecipients", in.DefaultRecipients, kRecipientsWidth);
    return Put(store, "NetSend", p);
}

uint32_t ReadSms(ConfigStore& store, SmsSettings& out) {
    uint32_t got = ReadSection(store, "Sms", store.treeFile);
    const SmsSettings def;
    out.SenderEmail = Text(store, "SenderEmail", def.SenderEmail, kTextWidth);
    out.SenderDisplayName = Text(store, "SenderDisplayName", def.SenderDisplayName, kTextWidth);
    out.DefaultRecipients = Text(store, "DefaultRecipients", "", kRecipientsWidth);
    return got;
}

int WriteSms(const ConfigStore& store, const SmsSettings& in) {
    PairList p;
    AddText(p, "SenderEmail", in.SenderEmail, kTextWidth);
    AddText(p, "SenderDisplayName", in.SenderDisplayName, kTextWidth);
    AddText(p, "DefaultRecipients", in.DefaultRecipients, kRecipientsWidth);
    return Put(store, "Sms", p);
}

uint32_t ReadGuiLog(ConfigStore& store, GuiLogSettings& out) {
    uint32_t got = ReadSection(store, "GuiLog", store.treeFile);
    // The default comes from a default-constructed GuiLogSettings, so changing the struct's
    // initializer changes what a missing key reads as.
    out.MaxEntries = Number(store, "MaxEntries", GuiLogSettings().MaxEntries);
    return got;
}

int WriteGuiLog(const ConfigStore& store, const GuiLogSettings& in) {
    PairList p;
    p.Add("MaxEntries", long(in.MaxEntries));
    return Put(store, "GuiLog", p);
}

uint32_t ReadFileLog(ConfigStore& store, FileLogSettings& out) {
    uint32_t got = ReadSection(store, "FileLog", store.treeFile);
    const FileLogSettings def;
    out.Enabled = Number(store, "Enabled", def.Enabled);
    // A missing Path defaults to the root's server/logs directory. A store on another root
    // therefore gets a different default.
    out.Path = Text(store, "Path", DefaultLogDirectory(store), kTextWidth);
    out.MaxSizeKB = Number(store, "MaxSizeKB", def.MaxSizeKB);
    out.BackupIfNeeded = Number(store, "BackupIfNeeded", def.BackupIfNeeded);
    return got;
}

int WriteFileLog(const ConfigStore& store, const FileLogSettings& in) {
    PairList p;
    p.Add("Enabled", long(in.Enabled));
    AddText(p, "Path", in.Path, kTextWidth);
    p.Add("MaxSizeKB", long(in.MaxSizeKB));
    p.Add("BackupIfNeeded", long(in.BackupIfNeeded));
    return Put(store, "FileLog", p);
}

uint32_t ReadPager(ConfigStore& store, PagerSettings& out) {
    uint32_t got = ReadSection(store, "Pager", store.treeFile);
    const PagerSettings def;
    out.Port = Number(store, "Port", def.Port);
    out.BaudRate = Number(store, "BaudRate", def.BaudRate);
    out.DialPrefix = Text(store, "DialPrefix", "", kTextWidth);
    out.DialString = Text(store, "DialString", "", kTextWidth);
    out.SwFlowControl = Number(store, "SwFlowControl", def.SwFlowControl);
    out.HwFlowControl = Number(store, "HwFlowControl", def.HwFlowControl);
    out.Pulse = Number(store, "Pulse", def.Pulse);
    return got;
}

int WritePager(const ConfigStore& store, const PagerSettings& in) {
    PairList p;
    p.Add("Port", long(in.Port));
    p.Add("BaudRate", long(in.BaudRate));
    AddText(p, "DialPrefix", in.DialPrefix, kTextWidth);
    AddText(p, "DialString", in.DialString, kTextWidth);
    // HwFlowControl is written before SwFlowControl, the reverse of the read order; the reads go
    // by key.
    p.Add("HwFlowControl", long(in.HwFlowControl));
    p.Add("SwFlowControl", long(in.SwFlowControl));
    p.Add("Pulse", long(in.Pulse));
    return Put(store, "Pager", p);
}

} // namespace wdl
