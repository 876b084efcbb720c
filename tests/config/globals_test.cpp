/*
 * Tests the global settings sections of the tree file: SMTP, the e-mail and SMS templates,
 * NetSend, the file and GUI logs, the pager and SMS. A missing section reads as its defaults and
 * leaves an EXISTS marker behind. Writes put keys in a fixed order and cut values to their widths,
 * and reads cut oversized or malformed values the same way. Each test checks the raw tree file
 * text as well as the structs read back.
 */
#include "config/globals.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

using test::readFile;
using test::StoreFixture;

class GlobalsTest : public StoreFixture {};

TEST_F(GlobalsTest, MissingSectionsGiveTheDefaults) {
    // Server is preset so the test shows that a missing section overwrites it with the empty
    // default rather than keeping the old value.
    SmtpSettings smtp;
    smtp.Server = "stale";
    ReadSmtp(*store_, smtp);
    EXPECT_EQ(smtp.Server, "");
    EXPECT_EQ(smtp.SenderEmail, kDefaultSenderEmail);
    EXPECT_EQ(smtp.SenderDisplayName, "Orvanta Wardline");
    // A TlsMode of 1 and a TlsVerify of 0 are also what an older section without TLS keys reads
    // as.
    EXPECT_EQ(smtp.TlsMode, 1);
    EXPECT_EQ(smtp.TlsVerify, 0);

    MessageTemplate email, sms;
    ReadTemplate(*store_, TemplateKind::Email, email);
    ReadTemplate(*store_, TemplateKind::Sms, sms);
    EXPECT_EQ(email.Subject, "<% OCCURENCE %>: <% DISPLAYNAME %>");
    EXPECT_EQ(email.Message,
              "Message from Orvanta Wardline, <% DATE %> <%TIME %>:||||Item:||    <% "
              "DISPLAYNAME %>||Result:||    <% RESULT %>||Explanation:||    <% EXPLANATION %>");
    // The SMS and NetSend templates share the e-mail template's default message.
    EXPECT_EQ(sms.Message, email.Message);
    EXPECT_EQ(email.HtmlFormat, 0);

    NetSendTemplate netTemplate;
    ReadNetSendTemplate(*store_, netTemplate);
    EXPECT_EQ(netTemplate.Message, email.Message);

    FileLogSettings fileLog;
    ReadFileLog(*store_, fileLog);
    // The default log path is built from the store root.
    EXPECT_EQ(fileLog.Enabled, 1);
    EXPECT_EQ(fileLog.Path, store_->root + "/server/logs");
    EXPECT_EQ(fileLog.MaxSizeKB, 1024);
    EXPECT_EQ(fileLog.BackupIfNeeded, 1);

    GuiLogSettings gui;
    ReadGuiLog(*store_, gui);
    EXPECT_EQ(gui.MaxEntries, 100);

    PagerSettings pager;
    ReadPager(*store_, pager);
    EXPECT_EQ(pager.Port, 1);
    EXPECT_EQ(pager.BaudRate, 19200);
    EXPECT_EQ(pager.HwFlowControl, 1);
    EXPECT_EQ(pager.SwFlowControl, 0);

    SmsSettings smsSettings;
    ReadSms(*store_, smsSettings);
    EXPECT_EQ(smsSettings.SenderDisplayName, "Orvanta Wardline");
    // Every read left its section behind holding EXISTS.
    EXPECT_NE(readFile(store_->treeFile).find("[Pager]\r\nEXISTS=1"), std::string::npos);
}

TEST_F(GlobalsTest, WritesKeepKeyOrderWidthsAndOneLine) {
    SmtpSettings smtp;
    smtp.Server = "mail.example.com";
    smtp.Login = "ops";
    smtp.SpaAuthentication = 1;
    // Values longer than their widths are cut on write: 1100 recipient characters are stored as
    // 1023, and a 2100-character message as 2048.
    smtp.DefaultRecipients = std::string(1100, 'r');
    smtp.TlsMode = 2;
    smtp.TlsVerify = 1;
    ASSERT_EQ(WriteSmtp(*store_, smtp), 1);
    MessageTemplate t;
    // The CR LF inside the subject becomes two spaces, so the value stays on one line in the file.
    t.Subject = "Alert\r\n<% DISPLAYNAME %>";
    t.Message = std::string(2100, 'm');
    ASSERT_EQ(WriteTemplate(*store_, TemplateKind::Sms, t), 1);
    PagerSettings pager;
    pager.DialPrefix = "0,";
    ASSERT_EQ(WritePager(*store_, pager), 1);

    const std::string file = readFile(store_->treeFile);
    // Keys come out in a fixed order. Unset Password and LogonRequired are written empty and zero,
    // and SenderEmail is filled from its default.
    EXPECT_NE(file.find("[SMTP]\r\nServer=mail.example.com\r\nLogin=ops\r\nPassword=\r\n"
                        "SenderEmail=administrator@example.com\r\nSenderDisplayName=Orvanta "
                        "Wardline\r\nSpaAuthentication=1\r\nLogonRequired=0\r\n"
                        "DefaultRecipients=" +
                        std::string(1023, 'r') + "\r\nTlsMode=2\r\nTlsVerify=1\r\n"),
              std::string::npos);
    // Pager keys not set take their defaults, and DialPrefix is kept as given, comma included.
    EXPECT_NE(file.find("[Pager]\r\nPort=1\r\nBaudRate=19200\r\nDialPrefix=0,\r\nDialString=\r\n"
                        "HwFlowControl=1\r\nSwFlowControl=0\r\nPulse=0\r\n"),
              std::string::npos);

    MessageTemplate back;
    ReadTemplate(*store_, TemplateKind::Sms, back);
    EXPECT_EQ(back.Subject, "Alert  <% DISPLAYNAME %>");
    EXPECT_EQ(back.Message, std::string(2048, 'm'));
    SmtpSettings smtpBack;
    ReadSmtp(*store_, smtpBack);
    EXPECT_EQ(smtpBack.Login, "ops");
    EXPECT_EQ(smtpBack.SpaAuthentication, 1);
    EXPECT_EQ(smtpBack.DefaultRecipients.size(), 1023u);
    EXPECT_EQ(smtpBack.TlsMode, 2);
    EXPECT_EQ(smtpBack.TlsVerify, 1);
}

// A section written before the TLS keys existed keeps its meaning: STARTTLS
// where offered, no certificate check.
TEST_F(GlobalsTest, SmtpSectionWithoutTlsKeysReadsOneAndZero) {
    // Written raw with no TLS keys; the preset values 3 and 1 in the struct show that the read
    // resets both.
    WriteTreeFile("[SMTP]\r\nServer=mail.example.com\r\nLogin=ops\r\n");
    SmtpSettings smtp;
    smtp.TlsMode = 3;
    smtp.TlsVerify = 1;
    ReadSmtp(*store_, smtp);
    EXPECT_EQ(smtp.Server, "mail.example.com");
    EXPECT_EQ(smtp.TlsMode, 1);
    EXPECT_EQ(smtp.TlsVerify, 0);
}

TEST_F(GlobalsTest, ValuesAreCutToTheirWidthsOnRead) {
    // On read, 2000 recipient characters are cut to 1023, MaxSizeKB=12abc keeps its leading digits
    // as 12, and Enabled=zero, which has no digits, reads as 0.
    WriteTreeFile("[NetSend]\r\nDefaultRecipients=" + std::string(2000, 'a') +
                  "\r\n[FileLog]\r\nMaxSizeKB=12abc\r\nEnabled=zero\r\n");
    NetSendSettings net;
    ReadNetSend(*store_, net);
    EXPECT_EQ(net.DefaultRecipients.size(), 1023u);
    FileLogSettings fileLog;
    ReadFileLog(*store_, fileLog);
    EXPECT_EQ(fileLog.MaxSizeKB, 12);
    EXPECT_EQ(fileLog.Enabled, 0);
}

} // namespace
} // namespace wdl
