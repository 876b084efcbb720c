// A real POP3 server on loopback for tests and benchmarks: dovecot with a
// private configuration (its run, state and log files in a temporary
// directory), greeting "+OK Dovecot (Debian) ready." on a free port.
// dovecot's login processes change user: needs root.
#pragma once

#include "tests/support/harness.h"

#include <string>

namespace wdl::test {

class Pop3Server {
  public:
    static constexpr const char* kProgram = "/usr/sbin/dovecot";
    // True when dovecot-pop3d is installed.
    static bool Available();
    // Empty when the server runs; otherwise why it could not be started.
    std::string Start();
    int port() const { return port_; }

  private:
    TempDir dir_{"wdldovecot"};
    ChildProcess server_;
    int port_ = 0;
};

} // namespace wdl::test
