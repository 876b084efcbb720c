// Real mail servers in tests and what they delivered: an OpenSMTPD
// configuration that delivers every recipient into a maildir, and the
// messages found there (tests/mail/mail_fixtures.h reads them).
#pragma once

#include "tests/support/harness.h"

#include <chrono>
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

} // namespace wdl::test
