// A real rsh server on loopback for tests. in.rshd runs under socat, which
// accepts on 127.0.0.1 and hands it the connected socket. It trusts the
// test's user from 127.0.0.1 through a private .rhosts and PAM file that
// only its own mount namespace sees: nothing on the machine changes.
//
// Clients point their "shell" service lookup at port(). Needs root (the
// mount namespace; the client's reserved ports).
#pragma once

#include "tests/support/harness.h"

#include <string>

namespace wdl::test {

class RshdServer {
  public:
    // Empty when the server runs; otherwise why it could not be started
    // (a missing program is named with the package that brings it).
    std::string Start();
    int port() const { return port_; }
    std::string Log() const { return readFile(dir_ / "server.log"); }

  private:
    TempDir dir_{"rshd"};
    ChildProcess server_;
    int port_ = 0;
};

} // namespace wdl::test
