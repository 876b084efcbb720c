// What the mail tests share: a delivered or composed message as Python's
// email package reads it (tests/mail/check_mail.py: key -> value, texts
// and contents in hex), and the test certificates.
#pragma once

#include "tests/support/harness.h"

#include <map>
#include <string>
#include <vector>

namespace wdl::mailtest {

using ParsedMail = std::multimap<std::string, std::string>;

ParsedMail ParseWithPython(const std::string& file);
// The value of `key`, or "<missing>".
std::string Value(const ParsedMail& p, const std::string& key);
std::string Hex(const std::string& s);
// The maildir stores lines ended by a line feed alone.
std::string UnixLines(std::string s);

// The directory of tests/mail/make_certs.sh's certificates (ca.pem, and
// good, wrongname, expired, selfsigned as .pem and .key), made once per run.
const std::string& CertificateDir();

// A real SMTP server: aiosmtpd (tests/mail/smtp_server.py) on a loopback
// port, AUTH required for "monitor" / "s3cret", in mode "plain",
// "starttls" or "implicit" with the certificate `cert` of CertificateDir.
class Aiosmtpd {
  public:
    // Debian's python3 (which has aiosmtpd) and openssl are installed.
    static bool Available();
    explicit Aiosmtpd(const std::string& mode, const std::string& cert = "good");
    bool started() const { return started_; }
    int port() const { return port_; }
    // Every line the server read and wrote, and its errors.
    std::string log() const;
    // Waits for `count` stored messages (up to 20 s); gives their paths.
    std::vector<std::string> messages(size_t count);

  private:
    wdl::test::TempDir dir_;
    int port_ = 0;
    wdl::test::ChildProcess proc_;
    bool started_ = false;
};

} // namespace wdl::mailtest
