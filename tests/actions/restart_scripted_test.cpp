// The restart of another computer's service on a scripted service manager:
// the pending states smbd never reports (its spooler stops and starts at
// once), the order of calls and pauses, and what reaches the manager (the
// item's account; listing without control, the restart with it).
#include "service/actions/action_restart_service.h"
#include "tests/actions/action_fixture.h"
#include "tests/support/mock_clock.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wdl::test {
namespace {

using Trace = std::vector<std::string>;

// Sleeps go into the trace beside the manager's calls.
class TracingClock : public MockClock {
  public:
    explicit TracingClock(Trace& trace) : trace_(trace) {}
    void sleepMs(uint32_t ms) const override {
        trace_.push_back("sleep " + std::to_string(ms));
        MockClock::sleepMs(ms);
    }

  private:
    Trace& trace_;
};

// One service, "Spooler" ("Print Spooler"), whose status reads give the
// scripted states in turn (the last one from then on).
class ScriptedManager : public svc::ServiceManager {
  public:
    ScriptedManager(Trace& trace, std::vector<uint32_t> states)
        : trace_(trace), states_(std::move(states)) {}
    bool Connect() override {
        trace_.push_back("connect");
        return true;
    }
    bool Enumerate(const std::function<bool(const svc::ServiceEntry&)>& visit) override {
        visit({"Spooler", "Print Spooler"});
        return true;
    }
    bool OpenService(const std::string& name) override {
        trace_.push_back("open " + name);
        return true;
    }
    bool QueryState(uint32_t& state) override {
        state = states_[std::min(next_++, states_.size() - 1)];
        trace_.push_back("state " + std::to_string(state));
        return true;
    }
    bool Stop() override {
        trace_.push_back("stop");
        return true;
    }
    bool Start() override {
        trace_.push_back("start");
        return true;
    }

  private:
    Trace& trace_;
    std::vector<uint32_t> states_;
    size_t next_ = 0;
};

class ScriptedRestartTest : public RootFixture {
  protected:
    ScriptedRestartTest() { Clock::set(&clock_); }
    ~ScriptedRestartTest() override { Clock::set(nullptr); }

    // Restarts "print spooler" on another computer; returns the trace of the
    // restart (after the listing).
    Trace Restart(std::vector<uint32_t> states) {
        trace_.clear();
        targets_.clear();
        ConfigNode item;
        item.id = 40;
        item.DisplayName = "Print server";
        item.RestartServiceOnFailure = 1;
        item.RestartThisComputer = "\\\\printhost";
        item.RestartThisService = "print spooler";
        item.ParamIsLogin = 1;
        item.ParamLogin = "PRINT\\operator";
        item.ParamPassword = "pw";
        CActionRestartService action(*store_, [&](const ServiceTarget& t) {
            targets_.push_back(t);
            return std::make_unique<ScriptedManager>(trace_, states);
        });
        action.Execute(item, true, false);
        return trace_;
    }

    Trace trace_;
    std::vector<ServiceTarget> targets_;
    TracingClock clock_{trace_};
};

constexpr uint32_t kStopped = svc::kStateStopped, kStartPending = svc::kStateStartPending,
                   kStopPending = svc::kStateStopPending, kRunning = svc::kStateRunning;

TEST_F(ScriptedRestartTest, WaitsInSecondStepsWhilePendingThenStarts) {
    EXPECT_EQ(
        Restart({kStopPending, kStopPending, kStopped, kStartPending, kRunning}),
        (Trace{"connect", "connect", "sleep 100", "open Spooler", "stop", "state 3", "sleep 1000",
               "state 3", "sleep 1000", "state 1", "start", "state 2", "sleep 1000", "state 4"}));
    ASSERT_EQ(targets_.size(), 2u);
    EXPECT_FALSE(targets_[0].control); // the listing
    EXPECT_TRUE(targets_[1].control);  // the restart
    for (const ServiceTarget& t : targets_) {
        EXPECT_EQ(t.computer, "printhost");
        ASSERT_TRUE(t.account.has_value());
        EXPECT_EQ(t.account->domain, "PRINT");
        EXPECT_EQ(t.account->user, "operator");
    }
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(ScriptedRestartTest, OnlyStopPendingIsWaitedOn) {
    // Still running after an accepted stop: started at once (and refused by
    // a real manager, as it would be on Windows).
    EXPECT_EQ(Restart({kRunning}), (Trace{"connect", "connect", "sleep 100", "open Spooler", "stop",
                                          "state 4", "start", "state 4"}));
}

TEST_F(ScriptedRestartTest, PendingForeverIsGivenUpAfterTenSeconds) {
    // Past 10 s after the first read: eleven 1-second steps, then on.
    for (const auto& states :
         {std::vector<uint32_t>{kStopPending}, std::vector<uint32_t>{kStopped, kStartPending}}) {
        const uint64_t before = clock_.tickMs();
        const Trace trace = Restart(states);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "sleep 1000"), 11);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "start"), 1);
        EXPECT_EQ(clock_.tickMs() - before, 100u + 11'000u);
    }
}

} // namespace
} // namespace wdl::test
