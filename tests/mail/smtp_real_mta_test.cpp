// Mail sent through a real MTA (OpenSMTPD on a loopback port, delivering
// into a maildir) and read back with Python's email package: once from C++
// through the automation layer, once from a C program through the C entry
// point.
#include "automation/class_registry.h"
#include "mail/smtp_mail.h"
#include "mail_fixtures.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

using namespace wdl::automation;
using namespace wdl::test;
using namespace wdl::mail;

namespace {

// One private OpenSMTPD: every recipient is delivered to the maildir as the
// unprivileged user "nobody". The daemon keeps a fixed spool and control
// socket, so these tests run one at a time.
class Smtpd {
  public:
    Smtpd() : dir_("wdlsmtpd") {
        ::chmod(dir_.path().c_str(), 0755);
        maildir_ = dir_ / "Maildir";
        ::mkdir(maildir_.c_str(), 0700);
        passwd* nobody = getpwnam("nobody");
        if (nobody) (void)::chown(maildir_.c_str(), nobody->pw_uid, nobody->pw_gid);
        port_ = freePort();
        submissionPort_ = freePort();
        writeFile(dir_ / "vusers", "@ nobody\n");
        // The submission port: STARTTLS with the test certificate, then AUTH
        // for one account, both required.
        for (const char* ext : {".pem", ".key"}) {
            writeFile(dir_ / (std::string("cert") + ext),
                      readFile(CertificateDir() + "/good" + ext));
            ::chmod((dir_ / (std::string("cert") + ext)).c_str(), 0600);
        }
        writeFile(dir_ / "creds", "monitor " + encrypted("s3cret") + "\n");
        ::chmod((dir_ / "creds").c_str(), 0600);
        writeFile(dir_ / "smtpd.conf",
                  "pki localhost cert \"" + dir_ / "cert.pem" + "\"\n" + "pki localhost key \"" +
                      dir_ / "cert.key" + "\"\n" + "table vusers file:" + dir_ / "vusers" + "\n" +
                      "table creds file:" + dir_ / "creds" + "\n" +
                      "action \"deliver\" maildir \"" + maildir_ + "\" virtual <vusers>\n" +
                      "match from any for any action \"deliver\"\n"
                      "match auth from any for any action \"deliver\"\n"
                      "listen on 127.0.0.1 port " +
                      std::to_string(port_) + "\n" + "listen on 127.0.0.1 port " +
                      std::to_string(submissionPort_) +
                      " tls-require pki localhost auth <creds>\n");
        ::chmod((dir_ / "smtpd.conf").c_str(), 0600);
        started_ = proc_.start({findProgram("smtpd"), "-d", "-v", "-f", dir_ / "smtpd.conf"}, {},
                               dir_ / "smtpd.log") &&
                   waitForPort(port_, std::chrono::seconds(20)) &&
                   waitForPort(submissionPort_, std::chrono::seconds(5));
    }
    bool started() const { return started_; }
    int port() const { return port_; }
    int submissionPort() const { return submissionPort_; }
    std::string log() const { return readFile(dir_ / "smtpd.log"); }

    // Waits for `count` delivered messages and returns their paths.
    std::vector<std::string> delivered(size_t count) {
        std::vector<std::string> files;
        waitUntil(
            [&] {
                files = list(maildir_ + "/new");
                return files.size() >= count;
            },
            std::chrono::seconds(30));
        return files;
    }

  private:
    static std::vector<std::string> list(const std::string& d) {
        std::vector<std::string> out;
        if (DIR* dir = opendir(d.c_str())) {
            while (dirent* e = readdir(dir))
                if (e->d_name[0] != '.') out.push_back(d + "/" + e->d_name);
            closedir(dir);
        }
        return out;
    }

    // The password as OpenSMTPD's credentials table holds it.
    static std::string encrypted(const std::string& password) {
        std::string out;
        if (FILE* p = popen(("smtpctl encrypt " + password).c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p))
                out += buf;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    TempDir dir_;
    std::string maildir_;
    int port_ = 0;
    int submissionPort_ = 0;
    ChildProcess proc_;
    bool started_ = false;
};

std::string randomBinary(size_t n) {
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

class RealMta : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!isRoot() || findProgram("smtpd").empty())
            GTEST_SKIP() << "needs root and OpenSMTPD (scripts/bootstrap installs it)";
        smtpd_ = std::make_unique<Smtpd>();
        ASSERT_TRUE(smtpd_->started()) << smtpd_->log();
    }
    std::unique_ptr<Smtpd> smtpd_;
};

HRESULT put(IDispatch& o, const char* name, Variant v) {
    std::vector<Variant> args{std::move(v)};
    return InvokeByName(o, name, DISPATCH_PROPERTYPUT, args, nullptr);
}

HRESULT call(IDispatch& o, const char* name, std::vector<Variant> args = {}) {
    Variant r;
    return InvokeByName(o, name, DISPATCH_METHOD, args, &r);
}

} // namespace

TEST_F(RealMta, CppProgramSendsBodyAndBinaryAttachment) {
    TempDir files;
    const std::string binary = randomBinary(5000);
    writeFile(files / "payload.bin", binary);
    const std::string body = "Disk C: is full.\r\n.\r\nA line with a dot above.\r\n"
                             "Gr\xc3\xbc\xc3\x9f"
                             "e, the monitoring service, and some more text.\r\n";

    DispatchPtr mail;
    ASSERT_EQ(CreateObject("Orvanta.SmtpMail", mail), S_OK);
    put(*mail, "HostName", Variant("127.0.0.1"));
    put(*mail, "HostPort", Variant(int32_t(smtpd_->port())));
    put(*mail, "FromAddress", Variant("monitor@example.org"));
    put(*mail, "FromName", Variant("Wardline Monitor"));
    put(*mail, "Subject", Variant("Server DB1 is down"));
    put(*mail, "Body", Variant(body));
    call(*mail, "AddTo", {Variant("ann@example.org"), Variant("Ann")});
    call(*mail, "AddCc", {Variant("bob@example.net"), Variant("")});
    call(*mail, "AddBcc", {Variant("hidden@example.com"), Variant("")});
    call(*mail, "AddAttachment", {Variant(files / "payload.bin")});
    ASSERT_EQ(call(*mail, "Send"), S_OK);
    std::vector<Variant> none;
    Variant lastError;
    InvokeByName(*mail, "LastError", DISPATCH_PROPERTYGET, none, &lastError);
    ASSERT_EQ(lastError.integer(), 0) << smtpd_->log();

    // One copy per recipient, Bcc included; all three carry the same text.
    auto delivered = smtpd_->delivered(3);
    ASSERT_EQ(delivered.size(), 3u) << smtpd_->log();
    for (const std::string& file : delivered) {
        ParsedMail p = ParseWithPython(file);
        EXPECT_EQ(Value(p, "subject"), Hex("Server DB1 is down"));
        EXPECT_EQ(Value(p, "from"), "monitor@example.org");
        EXPECT_EQ(Value(p, "to"), "ann@example.org");
        EXPECT_EQ(Value(p, "cc"), "bob@example.net");
        EXPECT_EQ(Value(p, "multipart"), "multipart/mixed");
        EXPECT_EQ(Value(p, "body"), Hex(UnixLines(body)));
        EXPECT_EQ(Value(p, "body_charset"), "utf-8");
        // Byte for byte (compared quietly: the hex is long).
        EXPECT_TRUE(Value(p, "attachment") ==
                    "payload.bin\tapplication/octet-stream\t" + Hex(binary))
            << Value(p, "attachment").substr(0, 80);
    }
}

TEST_F(RealMta, CProgramSendsThroughTheCEntryPoint) {
    TempDir files;
    const std::string text = "name;value\r\nalpha;1\r\n";
    writeFile(files / "report.csv", text);
    ChildProcess program;
    ASSERT_TRUE(program.start({binDir() + "/../tests/mail_send_c", "127.0.0.1",
                               std::to_string(smtpd_->port()), "c@example.org",
                               "receiver@example.org", files / "report.csv"},
                              {}, files / "out.txt"));
    EXPECT_EQ(program.wait(std::chrono::seconds(120)), 0) << readFile(files / "out.txt");
    EXPECT_NE(readFile(files / "out.txt").find("LastError=0 Version=2.1"), std::string::npos);

    auto delivered = smtpd_->delivered(1);
    ASSERT_EQ(delivered.size(), 1u) << smtpd_->log();
    ParsedMail p = ParseWithPython(delivered[0]);
    EXPECT_EQ(Value(p, "subject"), Hex("Sent from C"));
    EXPECT_EQ(Value(p, "from"), "c@example.org");
    EXPECT_EQ(Value(p, "to"), "receiver@example.org");
    EXPECT_EQ(Value(p, "body"), Hex("Hello from a C program.\nSecond line.\n"));
    auto att = Value(p, "attachment");
    EXPECT_EQ(att.substr(0, att.find('\t')), "report.csv");
    EXPECT_EQ(att.substr(att.rfind('\t') + 1), Hex(UnixLines(text)));
}

// The submission port of a real MTA: STARTTLS with the certificate checked
// against the test CA, then AUTH; a non-ASCII subject and names and a binary
// attachment arrive as they were sent.
TEST_F(RealMta, StartTlsSubmissionWithAuth) {
    TempDir files;
    const std::string binary = randomBinary(4000);
    writeFile(files / "dump.bin", binary);
    const std::string subject = "Dienst \xc2\xbbSpooler\xc2\xab gestoppt \xe2\x80\x93 Neustart";
    const std::string fromName = "\xc3\x9c"
                                 "berwachung";
    SmtpMail mail;
    mail.SetHostName("localhost");
    mail.SetHostPort(smtpd_->submissionPort());
    mail.SetTlsMode(kTlsRequired);
    mail.SetTlsVerify(true);
    mail.SetTlsCaFile(CertificateDir() + "/ca.pem");
    mail.SetAccountName("monitor");
    mail.SetAccountPassword("s3cret");
    mail.SetFromAddress("monitor@example.org");
    mail.SetFromName(fromName);
    mail.SetSubject(subject);
    mail.SetBody("Service stopped.\n");
    mail.AddTo("ops@example.org", "Zo\xc3\xab");
    mail.AddAttachment(files / "dump.bin");
    mail.Send();
    // Debian 12's OpenSMTPD 6.8 signs handshakes through a key engine that
    // fails under OpenSSL 3 ("missing private key") for every client; the
    // same dialogue runs against aiosmtpd in mail_aiosmtpd_tests.
    // (The daemon may log it a moment after the client saw the alert.)
    if (mail.LastError() == kErrTlsHandshake &&
        waitUntil([&] { return smtpd_->log().find("missing private key") != std::string::npos; },
                  std::chrono::seconds(5)))
        GTEST_SKIP() << "OpenSMTPD cannot complete a TLS handshake on this system";
    ASSERT_EQ(mail.LastError(), 0) << mail.LastErrorText() << "\n" << smtpd_->log();

    auto delivered = smtpd_->delivered(1);
    ASSERT_EQ(delivered.size(), 1u) << smtpd_->log();
    ParsedMail p = ParseWithPython(delivered[0]);
    EXPECT_EQ(Value(p, "subject"), Hex(subject));
    EXPECT_EQ(Value(p, "from_name"), Hex(fromName));
    EXPECT_EQ(Value(p, "to_names"), Hex("Zo\xc3\xab"));
    EXPECT_TRUE(Value(p, "attachment") == "dump.bin\tapplication/octet-stream\t" + Hex(binary))
        << Value(p, "attachment").substr(0, 80);

    // Without an account the submission port takes no mail.
    SmtpMail anonymous;
    anonymous.SetHostName("127.0.0.1");
    anonymous.SetHostPort(smtpd_->submissionPort());
    anonymous.SetFromAddress("monitor@example.org");
    anonymous.AddTo("ops@example.org", "");
    anonymous.Send();
    EXPECT_EQ(anonymous.LastError(), 530) << anonymous.LastErrorText();
}
