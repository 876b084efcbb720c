// The service restart action against the systemd mock on a private bus:
// which services it finds, the jobs it asks for in which order, and its
// waits on the mock clock. The real systemd is never asked.
#include "service/actions/action_restart_service.h"
#include "tests/actions/action_fixture.h"
#include "tests/checks/systemd_bus.h"
#include "tests/support/mock_clock.h"

#include <cstdio>

namespace wdl::test {
namespace {

// Each test gets its own mock systemd, started from restart_mock.py, and the mock clock, so the
// action's waits cost no real time.
class RestartTest : public RootFixture {
  protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Start("systemd", "tests/actions/restart_mock.py")) << bus_.Reason();
        // Set only after Start, because the bus address exists only then; the action's system-bus
        // calls then reach the mock.
        env_ = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address());
        Clock::set(&clock_);
    }
    void TearDown() override { Clock::set(nullptr); }

    // The mock script lists the jobs it received, one "Method unit mode" line each, in order; an
    // empty string means no job was asked for.
    std::string Calls() {
        return commandOutput("/usr/bin/python3 '" + sourceDir() +
                             "/tests/actions/restart_mock.py' '" + bus_.Address() + "' calls");
    }
    // By default this is a failure event on localhost with restarts enabled; `failure` false turns
    // it into a recovery event.
    void Restart(const std::string& services, const std::string& computer = "localhost",
                 bool failure = true, int enabled = 1) {
        ConfigNode item;
        item.id = 21;
        item.DisplayName = "Intranet";
        item.RestartServiceOnFailure = enabled;
        item.RestartThisComputer = computer;
        item.RestartThisService = services;
        CActionRestartService(*store_).Execute(item, failure, !failure);
    }

    SystemdMockBus bus_;
    std::unique_ptr<ScopedEnv> env_;
    MockClock clock_;
};

TEST_F(RestartTest, EachNamedServiceRestartsOnceByKeyOrDisplayName) {
    // Entries split on ';' are trimmed, and empty ones are dropped; "running daemon" matches by
    // display name and "STOPPED.service" by key, ignoring case.
    Restart(" running daemon ; ;\tSTOPPED.service ;");
    EXPECT_EQ(Calls(), "StopUnit running.service replace\n"
                       "StartUnit running.service replace\n"
                       "StopUnit stopped.service replace\n"
                       "StartUnit stopped.service replace\n");
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(RestartTest, ServiceThatDoesNotStopIsStartedAfterTenSeconds) {
    const uint64_t before = clock_.tickMs();
    Restart("Stuck Worker");
    // More than 10 s but at most 12 s: the stop is waited on until just past ten seconds, then the
    // start is asked for anyway.
    const uint64_t waited = clock_.tickMs() - before;
    EXPECT_GT(waited, 10'000u);
    EXPECT_LE(waited, 12'000u);
    EXPECT_EQ(Calls(), "StopUnit stuck.service replace\nStartUnit stuck.service replace\n");
}

TEST_F(RestartTest, NothingHappensWhenItShouldNot) {
    Restart("running.service", "localhost", false);   // recovery
    Restart("running.service", " localhost");         // blank-started computer
    Restart("running.service", "");                   // no computer
    Restart("running.service", "localhost", true, 0); // not enabled
    Restart("no such daemon");
    // The leading backslashes are stripped in the log (error 22 names "file/server"); nothing here
    // reaches the bus.
    Restart("running.service", "\\\\file/server"); // never a computer's name
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(log_.Containing("service \"no such daemon\" on localhost: error 2").size(), 1u);
    EXPECT_EQ(log_.Containing("on file/server: error 22").size(), 1u);
}

TEST_F(RestartTest, RefusalsAreLogged) {
    // A refused stop does not prevent the start; each refusal is logged once with its D-Bus error
    // name.
    Restart("guarded");
    EXPECT_EQ(log_.Containing("stop refused: org.freedesktop.DBus.Error.AccessDenied").size(), 1u);
    EXPECT_EQ(log_.Containing("start refused: org.freedesktop.DBus.Error.AccessDenied").size(), 1u);
}

} // namespace
} // namespace wdl::test
