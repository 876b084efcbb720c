// The Service check against systemd's bus interface, played by dbusmock on
// a private bus of the test's own dbus-daemon: every unit state, lookup by
// Description, unit files that are not loaded, templates, unknown units,
// and a bus that is gone after a cached lookup. The real systemd is never
// asked.
#include "config/monitor_types.h"
#include "service/checks/check_service.h"
#include "service/checks/thread_check_win32.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace wdl {
namespace {

using namespace std::chrono_literals;

class SystemdBus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (test::findProgram("dbus-daemon").empty() ||
            std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") != 0)
            return;
        dir_ = new test::TempDir("wdlbus");
        const std::string socket = *dir_ / "bus";
        address_ = "unix:path=" + socket;
        test::writeFile(*dir_ / "bus.conf",
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                        "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                        "busconfig.dtd\">\n<busconfig><type>system</type><listen>" +
                            address_ +
                            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                            "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                            "<allow receive_sender=\"*\"/></policy></busconfig>\n");
        daemon_ = new test::ChildProcess;
        daemon_->start({"dbus-daemon", "--nofork", "--config-file=" + (*dir_ / "bus.conf")}, {},
                       *dir_ / "daemon.log");
        if (!test::waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 10s)) return;
        mock_ = new test::ChildProcess;
        mock_->start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "systemd"},
                     {{"DBUS_SYSTEM_BUS_ADDRESS", address_}}, *dir_ / "mock.log");
        std::string setup = "/usr/bin/python3 '" + test::sourceDir() +
                            "/tests/checks/systemd_mock.py' '" + address_ + "' > '" +
                            (*dir_ / "setup.log") + "' 2>&1";
        ready_ = std::system(setup.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete mock_;
        delete daemon_;
        delete dir_;
        mock_ = daemon_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!dir_) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
        ASSERT_TRUE(ready_) << test::readFile(*dir_ / "setup.log")
                            << test::readFile(*dir_ / "mock.log");
    }

    CheckOutcome Run(const std::string& name, const std::string& server = "") {
        ConfigNode r;
        r.Type = MonitorService;
        r.ParamServer = server;
        r.Param[0] = name;
        Win32Env env;
        env.serviceManagers = CThreadCheckWin32::DefaultServiceManager;
        CheckOutcome out;
        CheckService(r, env, cache_, out);
        return out;
    }

    static test::TempDir* dir_;
    static test::ChildProcess* daemon_;
    static test::ChildProcess* mock_;
    static std::string address_;
    static bool ready_;
    test::MockClock clock_;
    test::ScopedClock scoped_{clock_};
    ServiceNameCache cache_;
};

test::TempDir* SystemdBus::dir_ = nullptr;
test::ChildProcess* SystemdBus::daemon_ = nullptr;
test::ChildProcess* SystemdBus::mock_ = nullptr;
std::string SystemdBus::address_;
bool SystemdBus::ready_ = false;

TEST_F(SystemdBus, EveryUnitState) {
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address_);
    struct {
        const char* name;
        int32_t code;
        const char* text;
    } cases[] = {
        {"running", StatusSuccess, "running service is running"},
        {"Reloading.service", StatusSuccess, "Reloading.service service is running"},
        {"starting", StatusError, "starting service is pending to start"},
        {"stopping", StatusError, "stopping service is pending to stop"},
        {"stopped", StatusError, "stopped service is stopped"},
        {"failed", StatusError, "failed service is stopped"},
        {"freezing", StatusError, "freezing service is pausing"},
        {"frozen", StatusError, "frozen service is paused"},
        {"thawing", StatusError, "thawing service is resuming"},
        {"odd", StatusUnknown, "odd service: unknown service status 0"},
        {"Running Daemon", StatusSuccess, "Running Daemon service is running"},
        {"frozen worker", StatusError, "frozen worker service is paused"},
        {"installed-only", StatusError, "installed-only service is stopped"},
        {"getty@", StatusUnknown, "Service not found: 'getty@'"},
        {"getty@.service", StatusUnknown, "Service not found: 'getty@.service'"},
        {"timer-only", StatusUnknown, "Service not found: 'timer-only'"},
        {"Not a service", StatusUnknown, "Service not found: 'Not a service'"},
        {"nosuch", StatusUnknown, "Service not found: 'nosuch'"},
    };
    for (const auto& c : cases) {
        auto out = Run(c.name);
        EXPECT_EQ(out.code, c.code) << c.name;
        EXPECT_EQ(out.text, c.text) << c.name;
    }
}

TEST_F(SystemdBus, BusGoneAfterCachedLookup) {
    {
        test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address_);
        EXPECT_EQ(Run("Running Daemon").text, "Running Daemon service is running");
    }
    test::ScopedEnv gone("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (*dir_ / "no-bus"));
    EXPECT_EQ(Run("running daemon").text,
              "Unable to query service state for service 'running daemon'");
    EXPECT_EQ(Run("stopped").text, "Service not found: 'stopped'");
}

} // namespace
} // namespace wdl
