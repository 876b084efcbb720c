// The submission port of a real MTA: OpenSMTPD on a loopback port with
// STARTTLS (the test's certificate) and AUTH for one account both required,
// delivering into a maildir. It shares OpenSMTPD's fixed spool with the
// other MTA tests, so it lives in their serial binary.
#include "mail/smtp_mail.h"
#include "mail_fixtures.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

using namespace wdl::mail;
using namespace wdl::mailtest;
using namespace wdl::test;

namespace {

class SubmissionMta {
  public:
    SubmissionMta() : dir_("wdlsubmit") {
        ::chmod(dir_.path().c_str(), 0755);
        maildir_ = dir_ / "Maildir";
        ::mkdir(maildir_.c_str(), 0700);
        if (passwd* nobody = getpwnam("nobody"))
            (void)::chown(maildir_.c_str(), nobody->pw_uid, nobody->pw_gid);
        port_ = freePort();
        writeFile(dir_ / "vusers", "@ nobody\n");
        // OpenSMTPD refuses key, credentials and configuration others can read.
        for (const char* ext : {".pem", ".key"})
            writePrivate(std::string("cert") + ext, readFile(CertificateDir() + "/good" + ext));
        writePrivate("creds", "monitor " + encrypted("s3cret") + "\n");
        writePrivate("smtpd.conf",
                     "pki localhost cert \"" + dir_ / "cert.pem" + "\"\n" + "pki localhost key \"" +
                         dir_ / "cert.key" + "\"\n" + "table vusers file:" + dir_ / "vusers" +
                         "\n" + "table creds file:" + dir_ / "creds" + "\n" +
                         "action \"deliver\" maildir \"" + maildir_ + "\" virtual <vusers>\n" +
                         "match auth from any for any action \"deliver\"\n" +
                         "listen on 127.0.0.1 port " + std::to_string(port_) +
                         " tls-require pki localhost auth <creds>\n");
        started_ = proc_.start({findProgram("smtpd"), "-d", "-v", "-f", dir_ / "smtpd.conf"}, {},
                               dir_ / "smtpd.log") &&
                   waitForPort(port_, std::chrono::seconds(20));
    }
    bool started() const { return started_; }
    int port() const { return port_; }
    std::string log() const { return readFile(dir_ / "smtpd.log"); }

    std::vector<std::string> delivered(size_t count) {
        std::vector<std::string> files;
        waitUntil(
            [&] {
                files.clear();
                if (DIR* d = opendir((maildir_ + "/new").c_str())) {
                    while (dirent* e = readdir(d))
                        if (e->d_name[0] != '.') files.push_back(maildir_ + "/new/" + e->d_name);
                    closedir(d);
                }
                return files.size() >= count;
            },
            std::chrono::seconds(30));
        return files;
    }

  private:
    void writePrivate(const std::string& name, const std::string& content) {
        writeFile(dir_ / name, content);
        ::chmod((dir_ / name).c_str(), 0600);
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
    ChildProcess proc_;
    bool started_ = false;
};

std::string randomBinary(size_t n) {
    std::mt19937 gen(11);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen() & 0xFF);
    return s;
}

} // namespace

// STARTTLS with the certificate checked against the test CA, then AUTH; a
// non-ASCII subject and names and a binary attachment arrive as sent.
TEST(SubmissionPort, StartTlsAndAuth) {
    if (!isRoot() || findProgram("smtpd").empty() || findProgram("openssl").empty())
        GTEST_SKIP() << "needs root, OpenSMTPD and openssl (scripts/bootstrap installs them)";
    SubmissionMta smtpd;
    ASSERT_TRUE(smtpd.started()) << smtpd.log();
    TempDir files;
    const std::string binary = randomBinary(4000);
    writeFile(files / "dump.bin", binary);
    const std::string subject = "Dienst \xc2\xbbSpooler\xc2\xab gestoppt \xe2\x80\x93 Neustart";
    const std::string fromName = "\xc3\x9c"
                                 "berwachung";
    SmtpMail mail;
    mail.SetHostName("localhost");
    mail.SetHostPort(smtpd.port());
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
    // fails under OpenSSL 3 ("missing private key") for every client, the
    // openssl tool's too; the same dialogue runs against aiosmtpd in
    // mail_aiosmtpd_tests. (The daemon may log it a moment after the
    // client saw the alert.)
    if (mail.LastError() == kErrTlsHandshake &&
        waitUntil([&] { return smtpd.log().find("missing private key") != std::string::npos; },
                  std::chrono::seconds(5)))
        GTEST_SKIP() << "OpenSMTPD cannot complete a TLS handshake on this system";
    ASSERT_EQ(mail.LastError(), 0) << mail.LastErrorText() << "\n" << smtpd.log();

    auto delivered = smtpd.delivered(1);
    ASSERT_EQ(delivered.size(), 1u) << smtpd.log();
    ParsedMail p = ParseWithPython(delivered[0]);
    EXPECT_EQ(Value(p, "subject_hex"), Hex(subject));
    EXPECT_EQ(Value(p, "from_name_hex"), Hex(fromName));
    EXPECT_EQ(Value(p, "to_names_hex"), Hex("Zo\xc3\xab"));
    EXPECT_TRUE(Value(p, "attachment") == "dump.bin\tapplication/octet-stream\t" + Hex(binary))
        << Value(p, "attachment").substr(0, 80);

    // Without an account the submission port takes no mail.
    SmtpMail anonymous;
    anonymous.SetHostName("127.0.0.1");
    anonymous.SetHostPort(smtpd.port());
    anonymous.SetFromAddress("monitor@example.org");
    anonymous.AddTo("ops@example.org", "");
    anonymous.Send();
    EXPECT_EQ(anonymous.LastError(), 530) << anonymous.LastErrorText();
}
