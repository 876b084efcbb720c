// Mail through a real SMTP server (Python's aiosmtpd on a loopback port)
// that requires AUTH: in plain text from a VBScript run by wdlcscript, with
// TLS from the first byte, and after STARTTLS; then the TLS faults, each of
// which must end with its code and leave no MAIL FROM in the server's log.
// Certificates are made by the test with openssl.
#include "mail/smtp_mail.h"
#include "mail_fixtures.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>

using namespace wdl::mail;
using namespace wdl::test;
using namespace wdl::mailtest;

namespace {

const std::string kSubject = "St\xc3\xb6rung: DB1 ist ausgefallen \xe2\x80\x93 95 %";
const std::string kFromName = "Wardline \xc3\x9c"
                              "berwachung";
const std::string kToName = "J\xc3\xbcrgen M\xc3\xbcller";

std::string randomBinary(size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

// What every delivered message must show a reader.
void expectDelivered(const std::string& file, const std::string& attachment) {
    ParsedMail p = ParseWithPython(file);
    EXPECT_EQ(Value(p, "subject_hex"), Hex(kSubject));
    EXPECT_EQ(Value(p, "from_name_hex"), Hex(kFromName));
    EXPECT_EQ(Value(p, "to_names_hex"), Hex(kToName));
    EXPECT_EQ(Value(p, "to"), "ops@example.org");
    EXPECT_EQ(Value(p, "defects"), "0");
    EXPECT_TRUE(Value(p, "attachment") ==
                "r\xc3\xa9sultat.bin\tapplication/octet-stream\t" + Hex(attachment))
        << Value(p, "attachment").substr(0, 80);
}

void expectOneDelivered(Aiosmtpd& server, const std::string& attachment) {
    auto stored = server.messages(1);
    ASSERT_EQ(stored.size(), 1u) << server.log();
    expectDelivered(stored[0], attachment);
}

std::unique_ptr<SmtpMail> message(int port, const std::string& attachmentPath) {
    auto m = std::make_unique<SmtpMail>();
    m->SetHostName("localhost");
    m->SetHostPort(port);
    m->connection().replyTimeout = std::chrono::seconds(10);
    m->SetAccountName("monitor");
    m->SetAccountPassword("s3cret");
    m->SetFromAddress("monitor@example.org");
    m->SetFromName(kFromName);
    m->SetSubject(kSubject);
    m->SetBody("Item DB1 failed.\nResult: timed out\n");
    m->AddTo("ops@example.org", kToName);
    m->AddAttachment(attachmentPath);
    return m;
}

class AiosmtpdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Aiosmtpd::Available())
            GTEST_SKIP() << "needs python3-aiosmtpd and openssl (scripts/bootstrap installs them)";
        attachment_ = randomBinary(3000);
        writeFile(files_ / "r\xc3\xa9sultat.bin", attachment_);
    }
    std::string attachmentPath() const { return files_ / "r\xc3\xa9sultat.bin"; }

    TempDir files_;
    std::string attachment_;
};

} // namespace

// The case the component failed before: AUTH LOGIN with the "User Name"
// challenge, from a script as an administrator writes it; then the same
// script through a STARTTLS port with the certificate checked.
TEST_F(AiosmtpdTest, ScriptSendsWithAuthLogin) {
    const std::pair<const char*, std::string> cases[] = {
        {"plain", ""},
        {"starttls", "m.TlsMode = 2\r\nm.TlsVerify = True\r\nm.TlsCaFile = \"" + CertificateDir() +
                         "/ca.pem\"\r\n"},
    };
    for (const auto& [mode, tlsLines] : cases) {
        SCOPED_TRACE(mode);
        Aiosmtpd server(mode);
        ASSERT_TRUE(server.started()) << server.log();
        std::string script = "Set m = CreateObject(\"Orvanta.SmtpMail\")\r\n"
                             "m.HostName = \"localhost\"\r\n"
                             "m.HostPort = " +
                             std::to_string(server.port()) + "\r\n" + tlsLines;
        script += "m.AccountName = \"monitor\"\r\n"
                  "m.AccountPassword = \"s3cret\"\r\n"
                  "m.FromAddress = \"monitor@example.org\"\r\n"
                  "m.FromName = \"" +
                  kFromName +
                  "\"\r\n"
                  "m.Subject = \"" +
                  kSubject +
                  "\"\r\n"
                  "m.Body = \"Item DB1 failed.\"\r\n"
                  "m.AddTo \"ops@example.org\", \"" +
                  kToName +
                  "\"\r\n"
                  "m.AddAttachment \"" +
                  attachmentPath() +
                  "\"\r\n"
                  "m.Send\r\n"
                  "WScript.Echo \"LastError=\" & m.LastError\r\n";
        writeFile(files_ / "send.vbs", script);
        ChildProcess run;
        ASSERT_TRUE(
            run.start({binDir() + "/wdlcscript", files_ / "send.vbs"}, {}, files_ / "out.txt"));
        EXPECT_EQ(run.wait(std::chrono::seconds(60)), 0) << readFile(files_ / "out.txt");
        EXPECT_NE(readFile(files_ / "out.txt").find("LastError=0"), std::string::npos)
            << readFile(files_ / "out.txt") << server.log();
        expectOneDelivered(server, attachment_);
    }
}

// TLS from the first byte and STARTTLS, each with the certificate checked
// against the test CA, and STARTTLS again without a check (the default).
TEST_F(AiosmtpdTest, TlsModesDeliver) {
    struct Case {
        const char* name;
        const char* serverMode;
        int tlsMode;
        bool verify;
    };
    const Case cases[] = {
        {"TLS from the first byte, verified", "implicit", 3, true},
        {"STARTTLS when offered, verified", "starttls", 1, true},
        {"STARTTLS required, verified", "starttls", 2, true},
        {"STARTTLS when offered, unchecked", "starttls", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Aiosmtpd server(c.serverMode);
        ASSERT_TRUE(server.started()) << server.log();
        auto m = message(server.port(), attachmentPath());
        m->SetTlsMode(c.tlsMode);
        m->SetTlsVerify(c.verify);
        if (c.verify) m->SetTlsCaFile(CertificateDir() + "/ca.pem");
        m->Send();
        ASSERT_EQ(m->LastError(), 0) << m->LastErrorText() << "\n" << server.log();
        expectOneDelivered(server, attachment_);
    }
}

// Each fault ends with its code and a reason, and nothing after the
// handshake reaches the server: no MAIL FROM in its log, no message.
TEST_F(AiosmtpdTest, TlsFaultsSendNothing) {
    struct Case {
        const char* name;
        const char* serverMode;
        const char* cert;
        int tlsMode;
        const char* caFile; // "" uses the system store only
        int lastError;
        const char* reason;
    };
    const Case cases[] = {
        {"self-signed", "starttls", "selfsigned", 1, "ca.pem", kErrTlsVerify, "self-signed"},
        {"wrong host name", "starttls", "wrongname", 1, "ca.pem", kErrTlsVerify, "mismatch"},
        {"expired", "starttls", "expired", 1, "ca.pem", kErrTlsVerify, "expired"},
        {"unknown CA", "starttls", "good", 2, "", kErrTlsVerify, "local issuer"},
        {"implicit TLS, wrong host name", "implicit", "wrongname", 3, "ca.pem", kErrTlsVerify,
         "mismatch"},
        {"STARTTLS required, plain server", "plain", "good", 2, "ca.pem", kErrTlsUnavailable,
         "does not offer STARTTLS"},
        {"TLS from the first byte to a plain server", "plain", "good", 3, "ca.pem",
         kErrTlsHandshake, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Aiosmtpd server(c.serverMode, c.cert);
        ASSERT_TRUE(server.started()) << server.log();
        auto m = message(server.port(), attachmentPath());
        m->SetTlsMode(c.tlsMode);
        m->SetTlsVerify(true);
        if (*c.caFile) m->SetTlsCaFile(CertificateDir() + "/" + c.caFile);
        m->Send();
        EXPECT_EQ(m->LastError(), c.lastError) << m->LastErrorText();
        EXPECT_NE(m->LastErrorText().find(c.reason), std::string::npos) << m->LastErrorText();
        std::string log = server.log();
        std::transform(log.begin(), log.end(), log.begin(), ::toupper);
        EXPECT_EQ(log.find("MAIL FROM"), std::string::npos) << server.log();
        EXPECT_TRUE(server.messages(0).empty());
    }
}
