// wdltry mail: one test message per recipient with SMTP settings read from
// `in` (key=value lines: the keys of section SMTP, and one "To=" line per
// recipient). One line per recipient goes to `out` ("sent" or the mail
// component's error), then "(run on <host name>)", since the service sends
// from this computer too. `port` (tests) replaces the SMTP port when above 0.
// Returns 0 when every message went, 1 when one failed, 2 for bad input.
#pragma once

#include <iosfwd>

namespace wdl::tryout {

int TryMail(std::istream& in, std::ostream& out, int port);

} // namespace wdl::tryout
