// The action thread behind the report thread: results never wait for an
// action, events run one at a time in arrival order, the queue is bounded,
// and a stop ends waits inside actions, counts what it drops, and parks a
// thread that will not end.
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "service/actions/action_wait.h"
#include "service/report_thread.h"
#include "tests/actions/action_fixture.h"
#include "tests/support/gate.h"

#include <chrono>
#include <condition_variable>

namespace wdl::test {
namespace {

using namespace std::chrono_literals;
constexpr uint32_t kFastTickMs = 10;
constexpr auto kWait = 20s; // bounds a hang only

struct Seen {
    std::mutex m;
    std::vector<std::string> events; // "<slot>:<id>:<f|r>"
    void Add(std::string e) {
        std::lock_guard<std::mutex> g(m);
        events.push_back(std::move(e));
    }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> g(m);
        return events;
    }
};

// Records every event; the first one can be held at a gate or in an
// action wait.
class ProbeAction : public CAction {
  public:
    enum class Hold { None, Gate, ActionWait };
    ProbeAction(int slot, std::shared_ptr<Seen> seen, Hold hold = Hold::None,
                std::shared_ptr<Gate> gate = nullptr)
        : slot_(slot), seen_(std::move(seen)), hold_(hold), gate_(std::move(gate)) {}
    void Execute(const ConfigNode& item, bool failure, bool recovery) override {
        seen_->Add(std::to_string(slot_) + ":" + std::to_string(item.id) + ":" +
                   (failure ? "f" : "") + (recovery ? "r" : ""));
        if (hold_ == Hold::Gate) gate_->Pass();
        if (hold_ == Hold::ActionWait && !ActionWait(60000)) seen_->Add("wait ended");
        hold_ = Hold::None;
    }

  private:
    int slot_;
    std::shared_ptr<Seen> seen_;
    Hold hold_;
    std::shared_ptr<Gate> gate_;
};

ConfigNode Event(int32_t id, bool failure) {
    ConfigNode n(id);
    n.DisplayName = "item" + std::to_string(id);
    n.Errors2Failure = 1;
    n.run.reported = 1;
    n.run.status = failure ? StatusFailure : StatusSuccess;
    n.run.errorCount = failure ? 1 : 0;
    n.run.previousStatus = failure ? StatusError : StatusFailure;
    n.run.resultText = failure ? "down" : "up";
    return n;
}

class ActionThread : public RootFixture {
  protected:
    std::unique_ptr<CThreadReport> Report() {
        return std::make_unique<CThreadReport>(OpenStoreAt(dir_.path()), kFastTickMs);
    }
    size_t ResultCount() {
        auto s = OpenStoreAt(dir_.path());
        return ReadResults(*s).size();
    }
};

TEST_F(ActionThread, ResultsDoNotWaitAndEventsKeepTheirOrder) {
    auto seen = std::make_shared<Seen>();
    auto gate = std::make_shared<Gate>();
    auto report = Report();
    report->SetAction(ActionSlot::EmailSms,
                      std::make_unique<ProbeAction>(1, seen, ProbeAction::Hold::Gate, gate));
    report->SetAction(ActionSlot::Pager, std::make_unique<ProbeAction>(5, seen));
    ASSERT_EQ(report->Start(), 1);

    // The first event holds the action thread; every result after it still
    // reaches the result file.
    report->PostWorkCopy(Event(1, true));
    ASSERT_TRUE(gate->WaitReached(kWait));
    for (int32_t id = 2; id <= 40; ++id)
        report->PostWorkCopy(Event(id, id % 2 == 0));
    ASSERT_TRUE(waitUntil([&] { return ResultCount() == 40; }, kWait));
    // The result goes to the file just before its event is queued.
    ASSERT_TRUE(waitUntil([&] { return report->ActionThread()->Queued() == 39; }, kWait));
    EXPECT_EQ(seen->Get(), std::vector<std::string>{"1:1:f"});

    gate->Open();
    ASSERT_TRUE(waitUntil([&] { return seen->Get().size() == 80; }, kWait));
    const auto events = seen->Get();
    for (int32_t id = 1; id <= 40; ++id) {
        const std::string tail = std::to_string(id) + ":" + (id == 1 || id % 2 == 0 ? "f" : "r");
        EXPECT_EQ(events[2 * (id - 1)], "1:" + tail);
        EXPECT_EQ(events[2 * (id - 1) + 1], "5:" + tail);
    }
    report->Stop();
    report.reset();
    EXPECT_TRUE(log_.Containing("dropped").empty());
}

TEST_F(ActionThread, StopEndsAWaitAndCountsWhatItDrops) {
    auto seen = std::make_shared<Seen>();
    auto report = Report();
    report->SetAction(ActionSlot::NetworkMessage,
                      std::make_unique<ProbeAction>(0, seen, ProbeAction::Hold::ActionWait));
    report->SetAction(ActionSlot::EmailSms, std::make_unique<ProbeAction>(1, seen));
    ASSERT_EQ(report->Start(), 1);
    for (int32_t id = 1; id <= 5; ++id)
        report->PostWorkCopy(Event(id, true));
    ASSERT_TRUE(waitUntil([&] { return !seen->Get().empty(); }, kWait));
    ASSERT_TRUE(waitUntil([&] { return ResultCount() == 5; }, kWait));

    const auto begin = std::chrono::steady_clock::now();
    report->Stop();
    report.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    // The wait ended early, the event under way ran no further action.
    EXPECT_EQ(seen->Get(), (std::vector<std::string>{"0:1:f", "wait ended"}));
    EXPECT_EQ(log_.Containing("dropped"),
              std::vector<std::string>{"Action thread stopped: 4 queued events dropped"});
}

TEST_F(ActionThread, QueueHoldsAtMost4096Events) {
    auto seen = std::make_shared<Seen>();
    auto gate = std::make_shared<Gate>();
    CThreadAction thread(OpenStoreAt(dir_.path()), kFastTickMs);
    thread.SetAction(ActionSlot::EmailSms,
                     std::make_unique<ProbeAction>(1, seen, ProbeAction::Hold::Gate, gate));
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.PostEvent(Event(1, true), true, false), 1);
    ASSERT_TRUE(gate->WaitReached(kWait));
    EXPECT_EQ(thread.PostEvent(Event(2, false), false, false), 0) << "no event, nothing queued";
    for (int i = 0; i < kMaxQueuedEvents; ++i)
        ASSERT_EQ(thread.PostEvent(Event(2, true), true, false), 1) << i;
    EXPECT_EQ(thread.PostEvent(Event(3, false), false, true), -1);
    EXPECT_EQ(log_.Containing("full"),
              std::vector<std::string>{"Action queue full (4096 events): the recovery event "
                                       "of item 3 is dropped"});
    thread.Stop();
    gate->Open();
    ASSERT_TRUE(thread.EndThread(20000));
    EXPECT_EQ(log_.Containing("stopped"),
              std::vector<std::string>{"Action thread stopped: 4096 queued events dropped"});
}

TEST_F(ActionThread, AThreadThatWillNotEndIsParkedWithItsActions) {
    // Shared with the parked thread, which may outlive the test.
    static auto gate = std::make_shared<Gate>();
    auto seen = std::make_shared<Seen>();
    auto report = Report();
    report->SetAction(ActionSlot::EmailSms,
                      std::make_unique<ProbeAction>(1, seen, ProbeAction::Hold::Gate, gate));
    report->SetAction(ActionSlot::Pager, std::make_unique<ProbeAction>(5, seen));
    ASSERT_EQ(report->Start(), 1);
    for (int32_t id = 1; id <= 3; ++id)
        report->PostWorkCopy(Event(id, true));
    ASSERT_TRUE(gate->WaitReached(kWait));
    ASSERT_TRUE(waitUntil([&] { return ResultCount() == 3; }, kWait));

    const auto begin = std::chrono::steady_clock::now();
    report->Stop();
    report.reset(); // the result file and banners go; the held action stays
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(log_.Containing("dropped"),
              std::vector<std::string>{"Action thread still busy at stop, left to end with "
                                       "the service; 2 queued events dropped"});
    // Released, the held action returns into live objects and the thread
    // ends without running another.
    gate->Open();
    sleepMs(200);
    EXPECT_EQ(seen->Get(), std::vector<std::string>{"1:1:f"});
}

} // namespace
} // namespace wdl::test
