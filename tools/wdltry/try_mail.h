// wdltry mail: one test message per recipient with SMTP settings read from
// `in` (key=value lines: the keys of section SMTP, and one "To=" line per
// recipient). One line per recipient goes to `out` ("sent" or the mail
// component's error), then "(run on <host name>)", since the service sends
// from this computer too. "SmtpPort=" (tests, whose servers listen on free
// ports) replaces the SMTP port.
// Returns 0 when every message went, 1 when one failed, 2 for bad input.
#pragma once

#include <iosfwd>

namespace wdl::tryout {

int TryMail(std::istream& in, std::ostream& out);

} // namespace wdl::tryout
