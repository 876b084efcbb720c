// Real mail servers in tests and what they delivered: an OpenSMTPD
// configuration that delivers every recipient into a maildir, the messages
// found there, and each message as Python's email package reads it
// (tests/mail/check_mail.py: subject, addresses, body in hexadecimal, ...).
#pragma once

#include "tests/support/harness.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace wdl::test {

// Writes `dir`/smtpd.conf for OpenSMTPD listening on `listen` (for example
// "127.0.0.1 port 2525"): every recipient goes to `dir`/Maildir as the
// unprivileged user "nobody". Returns the configuration's path.
std::string WriteOpenSmtpdConfig(const TempDir& dir, const std::string& listen);
inline std::string OpenSmtpdMaildir(const TempDir& dir) {
    return dir / "Maildir";
}

// The messages in `maildir`/new once there are `count` of them (or what is
// there when `timeout` has passed).
std::vector<std::string> WaitForMessages(const std::string& maildir, size_t count,
                                         std::chrono::milliseconds timeout);

using ParsedMail = std::multimap<std::string, std::string>;
ParsedMail ParseMessage(const std::string& file);
// One field of a parsed message, "<missing>" when absent.
std::string Field(const ParsedMail& mail, const std::string& key);
// How the body field shows a text.
std::string Hex(const std::string& s);
// A maildir keeps lines ended by a line feed alone.
std::string UnixLines(std::string s);

} // namespace wdl::test
