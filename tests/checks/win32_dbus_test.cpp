// The Service check against systemd's bus interface, played by dbusmock on
// a private bus of the test's own dbus-daemon: every unit state, lookup by
// Description, unit files that are not loaded, templates, unknown units,
// and a bus that is gone after a cached lookup. The real systemd is never
// asked.
#include "config/monitor_types.h"
#include "service/checks/check_service.h"
#include "service/checks/thread_check_win32.h"
#include "tests/checks/systemd_bus.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wdl {
namespace {

using namespace std::chrono_literals;

// One mock bus serves the whole suite, while each test gets its own mock clock and an empty
// ServiceNameCache, so a name cached in one test never answers a lookup in another.
class SystemdBus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus_ = new test::SystemdMockBus;
        // The start result is stored once in ready_ and never retried; SetUp reads it for every
        // test.
        ready_ = bus_->Start();
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }
    void SetUp() override {
        // A bus that failed to start because something is Missing skips the test; any other failed
        // start stops it with the bus's Reason.
        if (!ready_ && bus_->Missing()) GTEST_SKIP() << bus_->Reason();
        ASSERT_TRUE(ready_) << bus_->Reason();
    }

    // Builds a Service item with the unit name in Param[0] and runs the check through the default
    // service manager; the tests choose which bus it reaches by setting DBUS_SYSTEM_BUS_ADDRESS
    // around the call.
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

    static test::SystemdMockBus* bus_;
    static bool ready_;
    test::MockClock clock_;
    test::ScopedClock scoped_{clock_};
    ServiceNameCache cache_;
};

test::SystemdMockBus* SystemdBus::bus_ = nullptr;
bool SystemdBus::ready_ = false;

TEST_F(SystemdBus, EveryUnitState) {
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address());
    // A lookup by Description keeps the asked name in the text, a unit file that is not loaded
    // reads as stopped, an unmapped state gives unknown status 0, and templates, non-service units
    // and unknown names all end as not found.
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

// The Description lookup made while the bus is live fills cache_; on the dead bus the differently
// cased name still resolves from the cache and fails only at the state query, while a name never
// cached is simply not found.
TEST_F(SystemdBus, BusGoneAfterCachedLookup) {
    {
        test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", bus_->Address());
        EXPECT_EQ(Run("Running Daemon").text, "Running Daemon service is running");
    }
    test::ScopedEnv gone("DBUS_SYSTEM_BUS_ADDRESS", bus_->DeadAddress());
    EXPECT_EQ(Run("running daemon").text,
              "Unable to query service state for service 'running daemon'");
    EXPECT_EQ(Run("stopped").text, "Service not found: 'stopped'");
}

} // namespace
} // namespace wdl
