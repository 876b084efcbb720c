// A private system bus (its own dbus-daemon) with dbusmock's systemd
// template on it, filled by systemd_mock.py with the test units. Tests point
// DBUS_SYSTEM_BUS_ADDRESS at Address(); the real systemd is never asked.
#pragma once

#include "tests/support/harness.h"

#include <memory>
#include <string>

namespace wdl::test {

class SystemdMockBus {
  public:
    // Starts the daemon and the mock; false (with Reason()) when they are not
    // installed or did not come up. Other tests name another dbusmock
    // template and the script (below the source tree) that fills it.
    bool Start(const std::string& mockTemplate = "systemd",
               const std::string& setupScript = "tests/checks/systemd_mock.py");
    const std::string& Address() const { return address_; }
    const std::string& Reason() const { return reason_; }
    // The failure was only that the programs are not installed.
    bool Missing() const { return missing_; }
    // A bus address where nothing listens.
    std::string DeadAddress() const { return "unix:path=" + (dir_ / "no-bus"); }

  private:
    TempDir dir_{"wdlbus"};
    std::string address_;
    std::string reason_;
    bool missing_ = false;
    // Stopped in reverse order: the mock before its bus.
    ChildProcess daemon_;
    ChildProcess mock_;
};

} // namespace wdl::test
