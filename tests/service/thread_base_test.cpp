// The worker-thread base: start, the loop's one-message rounds, the tick
// after a quiet interval, pause, stop and the end of the worker.
#include "service/thread_base.h"

#include "tests/support/gate.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

using wdl::test::Gate;

class Recorder : public CThreadBase {
  public:
    explicit Recorder(uint32_t interval = kThreadInterval) : CThreadBase("CThreadTest", interval) {}
    ~Recorder() override {
        Stop();
        EndThread();
    }

    int OnStart() override {
        CThreadBase::OnStart();
        starts++;
        return 1;
    }
    int OnStop() override {
        CThreadBase::OnStop();
        stops++;
        return 1;
    }
    int OnTick() override {
        std::lock_guard<std::mutex> g(m);
        tickTimes.push_back(Steady::now());
        return 1;
    }
    int OnWork(std::unique_ptr<ConfigNode> item) override {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard<std::mutex> g(m);
            handled.push_back(item.get());
            handledIds.push_back(item->id);
            handledNames.push_back(item->DisplayName);
            gate = holdNext;
            holdNext.reset();
        }
        if (gate) gate->Pass();
        return 1;
    }

    std::vector<const ConfigNode*> Handled() {
        std::lock_guard<std::mutex> g(m);
        return handled;
    }
    std::vector<int32_t> HandledIds() {
        std::lock_guard<std::mutex> g(m);
        return handledIds;
    }
    std::vector<std::string> HandledNames() {
        std::lock_guard<std::mutex> g(m);
        return handledNames;
    }
    std::vector<Steady::time_point> Ticks() {
        std::lock_guard<std::mutex> g(m);
        return tickTimes;
    }
    void HoldNextItem(std::shared_ptr<Gate> gate) {
        std::lock_guard<std::mutex> g(m);
        holdNext = std::move(gate);
    }
    bool WaitState(int32_t state, std::chrono::milliseconds timeout = 10s) {
        return test::waitUntil([&] { return GetState() == state; }, timeout);
    }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

  private:
    std::mutex m;
    std::vector<const ConfigNode*> handled;
    std::vector<int32_t> handledIds;
    std::vector<std::string> handledNames;
    std::vector<Steady::time_point> tickTimes;
    std::shared_ptr<Gate> holdNext;
};

// Most tests skip the worker's one-second start delay: the delay goes
// through the clock, the loop's waits do not.
class ThreadBaseTest : public ::testing::Test {
  protected:
    test::MockClock clock;
    test::ScopedClock scoped{clock};
};

TEST_F(ThreadBaseTest, StartOnAThreadThatIsThereCreatesNoSecondOne) {
    Recorder t;
    ASSERT_EQ(t.Start(), 1);
    EXPECT_EQ(t.Start(), 0); // starting: not running yet, but there
    ASSERT_TRUE(t.WaitState(kThreadRunning));
    EXPECT_EQ(t.Start(), 0);
    ASSERT_EQ(t.Pause(), 1);
    ASSERT_TRUE(t.WaitState(kThreadPaused));
    EXPECT_EQ(t.Start(), 0);
    EXPECT_EQ(t.starts.load(), 1);

    // Once the loop has ended the object can be started again.
    ASSERT_EQ(t.Stop(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !t.HasThread(); }, 10s));
    EXPECT_EQ(t.GetState(), kThreadStopped);
    EXPECT_EQ(t.stops.load(), 1);
    ASSERT_EQ(t.Start(), 1);
    ASSERT_TRUE(t.WaitState(kThreadRunning));
    EXPECT_EQ(t.starts.load(), 2);
}

TEST_F(ThreadBaseTest, QuitBehindAWorkItemEndsTheLoopAfterThatItem) {
    Recorder t;
    auto gate = std::make_shared<Gate>();
    t.HoldNextItem(gate);
    ASSERT_EQ(t.Start(), 1);
    auto a = std::make_unique<ConfigNode>();
    const ConfigNode* first = a.get();
    ASSERT_EQ(t.PostWork(std::move(a)), 1);
    ASSERT_TRUE(gate->WaitReached(10s));

    ASSERT_EQ(t.Stop(), 1);
    EXPECT_TRUE(t.IsHalted()); // long work can see the stop before the quit is taken
    // Queued behind the quit: never handled (freed when the loop ends).
    EXPECT_EQ(t.PostWork(std::make_unique<ConfigNode>()), 1);
    EXPECT_EQ(t.PostWork(std::make_unique<ConfigNode>()), 1);
    EXPECT_EQ(t.GetState(), kThreadRunning);
    gate->Open();

    ASSERT_TRUE(test::waitUntil([&] { return !t.HasThread(); }, 10s));
    EXPECT_EQ(t.Handled(), std::vector<const ConfigNode*>{first});
    EXPECT_EQ(t.GetState(), kThreadStopped);
    EXPECT_FALSE(t.IsInitialised());
    // The loop has ended: posting fails and frees the record.
    EXPECT_EQ(t.PostWork(std::make_unique<ConfigNode>()), -1);
    EXPECT_EQ(t.Stop(), -1);
}

TEST_F(ThreadBaseTest, OneMessagePerRoundInPostingOrder) {
    Recorder t;
    ASSERT_EQ(t.Start(), 1);
    // Posted before the worker has even left its start delay.
    std::vector<const ConfigNode*> posted;
    for (int i = 0; i < 50; i++) {
        auto n = std::make_unique<ConfigNode>();
        posted.push_back(n.get());
        ASSERT_EQ(t.PostWork(std::move(n)), 1);
    }
    ASSERT_TRUE(test::waitUntil([&] { return t.Handled().size() == posted.size(); }, 10s));
    EXPECT_EQ(t.Handled(), posted);
}

TEST_F(ThreadBaseTest, PostWorkCopyHandsOverACopyAndKeepsTheOriginal) {
    Recorder t;
    ASSERT_EQ(t.Start(), 1);
    ConfigNode node(7);
    node.DisplayName = "Mail server";
    node.next = std::make_unique<ConfigNode>(8); // loaded links are not copied
    ASSERT_EQ(t.PostWorkCopy(node), 1);
    node.DisplayName = "changed after posting";
    ASSERT_TRUE(test::waitUntil([&] { return t.Handled().size() == 1; }, 10s));
    EXPECT_NE(t.Handled()[0], &node);
    EXPECT_EQ(t.HandledIds(), std::vector<int32_t>{7});
    EXPECT_EQ(t.HandledNames(), std::vector<std::string>{"Mail server"});
    EXPECT_NE(node.next, nullptr);
}

TEST_F(ThreadBaseTest, WorkArrivingWhilePausedIsDropped) {
    Recorder t(100);
    ASSERT_EQ(t.Start(), 1);
    ASSERT_TRUE(t.WaitState(kThreadRunning));
    ASSERT_EQ(t.Pause(), 1);
    EXPECT_TRUE(t.IsHalted());
    ASSERT_TRUE(t.WaitState(kThreadPaused));
    size_t ticksWhenPaused = t.Ticks().size();

    EXPECT_EQ(t.PostWork(std::make_unique<ConfigNode>()), 1);
    EXPECT_EQ(t.PostWork2(std::make_unique<ConfigNode>()), 1);
    test::sleepMs(600); // several intervals: a paused thread gets no tick either
    EXPECT_EQ(t.Ticks().size(), ticksWhenPaused);

    ASSERT_EQ(t.Resume(), 1);
    EXPECT_FALSE(t.IsHalted());
    auto c = std::make_unique<ConfigNode>();
    const ConfigNode* kept = c.get();
    ASSERT_EQ(t.PostWork(std::move(c)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return !t.Handled().empty(); }, 10s));
    EXPECT_EQ(t.Handled(), std::vector<const ConfigNode*>{kept});
    EXPECT_EQ(t.GetState(), kThreadRunning);
}

TEST_F(ThreadBaseTest, FlagsAndPostingBeforeStart) {
    Recorder t;
    EXPECT_EQ(t.GetState(), kThreadStopped);
    EXPECT_FALSE(t.IsHalted());
    EXPECT_FALSE(t.IsInitialised());
    EXPECT_FALSE(t.HasThread());
    EXPECT_EQ(t.PostWork(std::make_unique<ConfigNode>()), -1); // no thread, no queue
    EXPECT_EQ(t.Stop(), -1);
    EXPECT_FALSE(t.IsHalted()); // a failed stop leaves the flag alone

    // Reserve is a test-and-set: of many threads racing for it, one wins.
    std::atomic<int> winners{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; i++)
        racers.emplace_back([&] { winners += t.Reserve() ? 1 : 0; });
    for (auto& r : racers)
        r.join();
    EXPECT_EQ(winners.load(), 1);
    EXPECT_TRUE(t.IsReserved());
    t.ClearReserved();
    EXPECT_TRUE(t.Reserve());

    ASSERT_EQ(t.Start(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return t.IsInitialised(); }, 10s));
    EXPECT_EQ(t.GetState(), kThreadRunning);
}

TEST(ThreadBaseNames, MessageIdsFollowTheName) {
    CThreadBase a("CThreadDispatcher", kThreadInterval);
    CThreadBase b("CThreadDispatcher", kThreadInterval);
    CThreadBase c("CThreadCheckIpIcmp000", kThreadInterval);
    EXPECT_EQ(a.MessageId(), b.MessageId());
    EXPECT_NE(a.MessageId(), c.MessageId());
    EXPECT_GE(a.MessageId(), 0xC000u);
    EXPECT_EQ(a.Name(), "CThreadDispatcher");
    EXPECT_EQ(a.Interval(), kThreadInterval);
    CThreadBase longName(std::string(400, 'x'), 10);
    EXPECT_EQ(longName.Name().size(), kThreadNameMax);
}

// Real time throughout: the start delay and the quiet interval.
TEST(ThreadBaseTiming, StartDelayThenTickOnlyAfterAQuietInterval) {
    Recorder t(kThreadInterval);
    ASSERT_EQ(t.Start(), 1);
    // The worker sleeps a second before its loop; posts are queued meanwhile.
    EXPECT_EQ(t.GetState(), kThreadStopped);
    EXPECT_EQ(t.PostWork(std::make_unique<ConfigNode>()), 1);
    ASSERT_TRUE(t.WaitState(kThreadRunning));

    // A message every half second for longer than the interval: no tick.
    Steady::time_point lastPost;
    for (int i = 0; i < 9; i++) {
        test::sleepMs(500);
        lastPost = Steady::now();
        ASSERT_EQ(t.PostWork(std::make_unique<ConfigNode>()), 1);
    }
    EXPECT_TRUE(t.Ticks().empty());

    // Then quiet: the tick comes one whole interval after the last message.
    ASSERT_TRUE(test::waitUntil([&] { return !t.Ticks().empty(); }, 15s));
    auto sinceLast = t.Ticks().front() - lastPost;
    EXPECT_GE(sinceLast, std::chrono::milliseconds(kThreadInterval));
    EXPECT_LT(sinceLast, std::chrono::milliseconds(kThreadInterval) + 5s); // bounds a hang only
    EXPECT_EQ(t.Handled().size(), 10u);
}

TEST(ThreadBaseEnd, DestructionWaitsForAWorkerThatEndsInTime) {
    test::MockClock clock;
    test::ScopedClock scoped(clock);
    auto gate = std::make_shared<Gate>();
    auto t = std::make_unique<Recorder>();
    t->HoldNextItem(gate);
    ASSERT_EQ(t->Start(), 1);
    ASSERT_EQ(t->PostWork(std::make_unique<ConfigNode>()), 1);
    ASSERT_TRUE(gate->WaitReached(10s));
    ASSERT_EQ(t->Stop(), 1);
    std::thread opener([gate] {
        test::sleepMs(300);
        gate->Open();
    });
    Recorder* raw = t.get();
    EXPECT_TRUE(raw->EndThread()); // ends within the wait: joined, stop hook run
    EXPECT_EQ(raw->stops.load(), 1);
    t.reset();
    opener.join();
}

TEST(ThreadBaseEnd, AStuckWorkerIsAbandonedAfterTheWait) {
    test::MockClock clock;
    test::ScopedClock scoped(clock);
    auto gate = std::make_shared<Gate>();
    auto t = std::make_unique<Recorder>();
    t->HoldNextItem(gate);
    ASSERT_EQ(t->Start(), 1);
    ASSERT_EQ(t->PostWork(std::make_unique<ConfigNode>()), 1);
    ASSERT_TRUE(gate->WaitReached(10s));
    ASSERT_EQ(t->Stop(), 1);

    auto begin = Steady::now();
    EXPECT_FALSE(t->EndThread(kThreadEndWaitMs));
    EXPECT_GE(Steady::now() - begin, std::chrono::milliseconds(kThreadEndWaitMs));
    EXPECT_TRUE(t->HasThread());

    // The abandoned worker finishes its item and then leaves without running
    // the rest of its loop (the stop hook is not called).
    gate->Open();
    ASSERT_TRUE(test::waitUntil([&] { return !t->HasThread(); }, 10s));
    EXPECT_EQ(t->stops.load(), 0);
    EXPECT_EQ(t->GetState(), kThreadStopped);
    EXPECT_TRUE(t->EndThread()); // nothing left to wait for
}

} // namespace
} // namespace wdl
