// The reboot action against logind mocked on a private bus: the calls it
// makes, and the cases that must make none. The real logind is never asked.
#include "platform/shutdown.h"
#include "platform/unc_path.h"
#include "service/actions/action_reboot.h"
#include "tests/actions/action_fixture.h"
#include "tests/checks/systemd_bus.h"
#include "tests/support/mock_clock.h"

#include <cstdio>
#include <linux/capability.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wdl::test {
namespace {

// Another computer's side as the action sees it: the requests, and the
// answer given to each.
class RecordingShutdown : public power::RemoteShutdown {
  public:
    // Records each request in call order and hands back whatever answer the test has set, so one
    // object both captures the action's request and decides the reply it gets.
    power::RemoteShutdownResult Initiate(const power::RemoteShutdownRequest& r) override {
        requests.push_back(r);
        return answer;
    }
    std::vector<power::RemoteShutdownRequest> requests;
    power::RemoteShutdownResult answer;
};

class RebootTest : public RootFixture {
  protected:
    void SetUp() override {
        // The whole suite is skipped without CAP_SYS_BOOT; tests that need it missing drop it on a
        // thread of their own, since Linux capabilities are per thread and the main thread keeps
        // them.
        if (!power::HasRebootCapability()) GTEST_SKIP() << "needs CAP_SYS_BOOT (CI runs as root)";
        // The mock clock fixes the time the action schedules from; TearDown clears it so no later
        // test sees this object after it is gone.
        Clock::set(&clock_);
    }
    void TearDown() override { Clock::set(nullptr); }

    // ADD_FAILURE records the bus's reason without stopping, so the caller's ASSERT_TRUE ends the
    // test with that reason already in the output.
    bool StartLogind() {
        if (bus_.Start("logind", "tests/actions/logind_mock.py")) return true;
        ADD_FAILURE() << bus_.Reason();
        return false;
    }
    // Asks the mock script on the same bus for the calls it has recorded, one per line; an empty
    // string means logind got no call at all.
    std::string Calls() {
        return commandOutput("/usr/bin/python3 '" + sourceDir() +
                             "/tests/actions/logind_mock.py' '" + bus_.Address() + "' calls");
    }
    ConfigNode Item(const std::string& computer) {
        ConfigNode item;
        item.id = 9;
        item.DisplayName = "Database";
        item.RebootOnFailure = 1;
        item.RestartThisComputer = computer;
        return item;
    }

    // The expected ScheduleShutdown value 1800000030000000 equals (1,800,000,000 + 30) ×
    // 1,000,000, which ties it to this start value and the 30-second delay.
    MockClock clock_{1'800'000'000};
    SystemdMockBus bus_;
    RecordingShutdown remote_;
};

TEST_F(RebootTest, ThisComputerGetsWallTextAndRebootIn30Seconds) {
    ASSERT_TRUE(StartLogind());
    // The host name behind a leading double backslash counts as this computer, so logind is called
    // rather than the remote side.
    CActionReboot(*store_, bus_.Address()).Execute(Item("\\\\" + unc::HostName()), true, false);
    EXPECT_EQ(Calls(), "SetWallMessage Orvanta Wardline has forced the system to reboot.|1\n"
                       "ScheduleShutdown reboot|1800000030000000\n");
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(RebootTest, NoCallWhenItShouldNotReboot) {
    ASSERT_TRUE(StartLogind());
    // Every Execute below must end without a logind call or a remote request: a recovery event, an
    // empty name, a name with a leading space or a space inside, reboot turned off, or no
    // CAP_SYS_BOOT.
    CActionReboot action(*store_, bus_.Address(), &remote_);
    action.Execute(Item("localhost"), false, true);
    action.Execute(Item("fileserver"), false, true);
    action.Execute(Item(""), true, false);
    action.Execute(Item(" localhost"), true, false);
    ConfigNode off = Item("localhost");
    off.RebootOnFailure = 0;
    action.Execute(off, true, false);
    std::thread([&] {
        ASSERT_TRUE(dropEffectiveCapability(CAP_SYS_BOOT));
        action.Execute(Item("localhost"), true, false);
    }).join();
    action.Execute(Item(" fileserver"), true, false);
    action.Execute(Item("file server"), true, false);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(remote_.requests.empty());
    // Of these cases, exactly one logs the missing capability and the name with a space inside
    // logs error 22.
    EXPECT_EQ(log_.Containing("lacks CAP_SYS_BOOT").size(), 1u);
    EXPECT_EQ(log_.Containing("computer \"file server\": error 22").size(), 1u);
}

TEST_F(RebootTest, AnotherComputerIsAskedWithTheItemsAccountAndNoLocalPrivilege) {
    ASSERT_TRUE(StartLogind());
    CActionReboot action(*store_, bus_.Address(), &remote_);
    ConfigNode item = Item("\\\\fileserver");
    // With ParamIsLogin set, the request carries the item's account, split at the backslash into
    // domain and user.
    item.ParamIsLogin = 1;
    item.ParamLogin = "OFFICE\\admin";
    item.ParamPassword = "s3cret;$(x)";
    // Whether the account may reboot is for the other computer to say.
    std::thread([&] {
        ASSERT_TRUE(dropEffectiveCapability(CAP_SYS_BOOT));
        action.Execute(item, true, false);
    }).join();
    // The second request goes without an account and gets error 53, which must be the only log
    // line.
    item.ParamIsLogin = 0;
    remote_.answer = {53, "The network path was not found."};
    action.Execute(item, true, false);

    EXPECT_EQ(Calls(), "");
    ASSERT_EQ(remote_.requests.size(), 2u);
    const power::RemoteShutdownRequest& r = remote_.requests[0];
    EXPECT_EQ(r.server, "fileserver");
    EXPECT_EQ(r.message, "Orvanta Wardline has forced the system to reboot.");
    EXPECT_EQ(r.seconds, 30u);
    EXPECT_TRUE(r.forceApps);
    EXPECT_TRUE(r.reboot);
    ASSERT_TRUE(r.account.has_value());
    EXPECT_EQ(r.account->domain, "OFFICE");
    EXPECT_EQ(r.account->user, "admin");
    EXPECT_EQ(r.account->password, "s3cret;$(x)");
    EXPECT_FALSE(remote_.requests[1].account.has_value());
    const auto lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("computer \"fileserver\": error 53 (not rebooted: The network path "
                            "was not found.)"),
              std::string::npos)
        << lines[0];
    // The password must never reach the log, even when the request fails.
    EXPECT_EQ(lines[0].find("s3cret"), std::string::npos);
}

TEST_F(RebootTest, RefusedWallMessageStillReboots) {
    // Makes the mock refuse SetWallMessage; the reboot must still be scheduled and the refusal
    // logged once.
    ScopedEnv refuse("WALL_REFUSED", "1");
    ASSERT_TRUE(StartLogind());
    CActionReboot(*store_, bus_.Address()).Execute(Item("localhost"), true, false);
    EXPECT_NE(Calls().find("ScheduleShutdown reboot|1800000030000000"), std::string::npos);
    EXPECT_EQ(
        log_.Containing("wall message refused: org.freedesktop.DBus.Error.AccessDenied").size(),
        1u);
}

TEST_F(RebootTest, UnreachableBusIsLoggedNotTheSystemBus) {
    CActionReboot(*store_, bus_.DeadAddress()).Execute(Item("localhost"), true, false);
    EXPECT_EQ(log_.Containing("logind not reached").size(), 1u);
}

} // namespace
} // namespace wdl::test
