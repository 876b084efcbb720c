// What the mail tests share: a delivered or composed message as Python's
// email package reads it (tests/mail/check_mail.py: key -> value, texts
// and contents in hex), and the test certificates.
#pragma once

#include <map>
#include <string>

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

} // namespace wdl::mailtest
