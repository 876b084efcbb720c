/*
 * Brings up a private bus for tests. It first checks that dbus-daemon and the Python dbusmock
 * module exist. It then writes a system-type bus config that lets anyone own, send and receive,
 * and starts the daemon on a socket in its own temporary directory. Once that socket exists, it
 * starts dbusmock with the given template on the bus and runs the setup script against the bus
 * address. Each failure stores an explanation in reason_ and returns false. Only the absence of
 * the programs sets missing_.
 */
#include "tests/checks/systemd_bus.h"

#include <cstdlib>
#include <unistd.h>

namespace wdl::test {

using namespace std::chrono_literals;

bool SystemdMockBus::Start(const std::string& mockTemplate, const std::string& setupScript) {
    // Both probes must pass. A missing python3 also fails the import check, so it is reported as
    // not installed rather than as a startup failure.
    if (findProgram("dbus-daemon").empty() ||
        std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0) {
        reason_ = "dbus-daemon or python3-dbusmock is not installed";
        missing_ = true;
        return false;
    }
    const std::string socket = dir_ / "bus";
    address_ = "unix:path=" + socket;
    writeFile(dir_ / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>system</type><listen>" +
                  address_ +
                  "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                  "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                  "<allow receive_sender=\"*\"/></policy></busconfig>\n");
    // --nofork keeps the daemon in the foreground, so daemon_ holds the running bus itself and its
    // output lands in daemon.log.
    daemon_.start({"dbus-daemon", "--nofork", "--config-file=" + (dir_ / "bus.conf")}, {},
                  dir_ / "daemon.log");
    // The socket file appears only once the daemon listens. Waiting for it keeps the mock from
    // being started against a bus that does not yet accept connections.
    if (!waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 10s)) {
        reason_ = "dbus-daemon did not start: " + readFile(dir_ / "daemon.log");
        return false;
    }
    mock_.start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", mockTemplate},
                {{"DBUS_SYSTEM_BUS_ADDRESS", address_}}, dir_ / "mock.log");
    // The setup script's exit status decides success. Its output and the mock's log together
    // become the reason on failure.
    const std::string setup = "/usr/bin/python3 '" + sourceDir() + "/" + setupScript + "' '" +
                              address_ + "' > '" + (dir_ / "setup.log") + "' 2>&1";
    if (std::system(setup.c_str()) != 0) {
        reason_ = "the " + mockTemplate + " mock did not come up: " + readFile(dir_ / "setup.log") +
                  readFile(dir_ / "mock.log");
        return false;
    }
    return true;
}

} // namespace wdl::test
