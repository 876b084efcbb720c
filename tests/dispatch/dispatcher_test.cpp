// The real dispatcher thread with scripted check threads and the real report
// thread: outcome sequences through the state machine, monitor-now
// requests, negative intervals, the pass limit, and items deleted during
// their check.
#include "config/downtime.h"
#include "tests/dispatch/dispatch_fixture.h"

namespace wdl::test {
namespace {

struct Step {
    int32_t code;
    int64_t advance; // seconds before the pass that runs this check
    int32_t status;
    std::string explanation;
    bool goneDown;
    bool comeBack;
};

struct Sequence {
    const char* name;
    int32_t errors2Failure;
    std::vector<Step> steps;
};

const std::string kMore2 = "Will be considered as failure after 2 more errors";
const std::string kMore1 = "Will be considered as failure after 1 more errors";
const std::string kDown0 = "Down for 00h 00m";

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class Sequences : public DispatchFixture, public ::testing::WithParamInterface<Sequence> {};

TEST_P(Sequences, OutcomesBecomeStatesAndReports) {
    const Sequence& seq = GetParam();
    const int32_t id = 1001;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(id, "web01", 60, seq.errors2Failure));
    WriteItems(std::move(items));
    std::vector<Outcome> script;
    for (const Step& s : seq.steps)
        script.push_back({s.code, "result " + std::to_string(s.code)});

    StartAll([&](ScriptedCheck& c) { c.Script(id, script); });
    // The new item was due at once: the first pass checked it.
    for (size_t i = 0; i < seq.steps.size(); ++i) {
        const Step& s = seq.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (i > 0) NextPass(s.advance);
        WaitFinals(id, i + 1);
        ConfigNode got = report_->Finals(id).back();
        EXPECT_EQ(got.run.status, s.status);
        EXPECT_EQ(got.run.explanation, s.explanation);
        EXPECT_EQ(got.run.resultText, "result " + std::to_string(s.code));
        ReportFlags f = ClassifyUpdate(got);
        EXPECT_EQ(f.firstReport, i == 0);
        EXPECT_EQ(f.goneDown, s.goneDown);
        EXPECT_EQ(f.comeBack, s.comeBack);
    }
    // Only first reports, going down and coming back reach the history.
    size_t expected = 0;
    for (size_t i = 0; i < seq.steps.size(); ++i)
        if (i == 0 || seq.steps[i].goneDown || seq.steps[i].comeBack) ++expected;
    StopAll();
    size_t records = 0;
    for (const auto& r : History())
        if (r.id == id && r.text != kServiceStoppedText) ++records;
    EXPECT_EQ(records, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dispatcher, Sequences,
    ::testing::Values(Sequence{"ErrorsToFailure3",
                               3,
                               {{2, 0, StatusError, kMore2, false, false},
                                {2, 60, StatusError, kMore1, false, false},
                                {2, 60, StatusFailure, kDown0, true, false},
                                {2, 5400, StatusFailure, "Down for 01h 30m", false, false}}},
                      Sequence{"ErrorsToFailure1",
                               1,
                               {{1, 0, StatusSuccess, "", false, false},
                                {2, 60, StatusFailure, kDown0, true, false},
                                {2, 60, StatusFailure, "Down for 00h 01m", false, false}}},
                      Sequence{"ErrorsToFailure0",
                               0,
                               {{2, 0, StatusFailure, kDown0, false, false},
                                {2, 600, StatusFailure, "Down for 00h 10m", false, false}}},
                      Sequence{"SuccessAfterFailureComesBack",
                               1,
                               {{2, 0, StatusFailure, kDown0, true, false},
                                {1, 60, StatusSuccess, "", false, true},
                                {1, 60, StatusSuccess, "", false, false}}},
                      Sequence{"OnHoldBetweenHidesTheRecovery",
                               1,
                               {{2, 0, StatusFailure, kDown0, true, false},
                                {5, 60, StatusOnHold, "", false, false},
                                {1, 60, StatusSuccess, "", false, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

using Dispatcher = DispatchFixture;

TEST_F(Dispatcher, MaintenanceKeepsTheErrorCount) {
    const int32_t id = 2001;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(id, "db01", 60, 3));
    WriteItems(std::move(items));
    StartAll([&](ScriptedCheck& c) { c.Script(id, {{2, "e1"}, {2, "e2"}, {2, "e3"}}); });
    WaitFinals(id, 1);
    EXPECT_EQ(report_->Finals(id).back().run.errorCount, 1);

    // A weekly window around the current time of day, every day.
    DownTimes window;
    window.RepeatInterval = RepeatWeekly;
    window.Monday = window.Tuesday = window.Wednesday = window.Thursday = window.Friday =
        window.Saturday = window.Sunday = 1;
    window.StartDownTime = clock_.now() - 600;
    window.DownTimeHours = 2;
    ASSERT_EQ(WriteDownTimes(*store_, window), 1);
    NextPass(60);
    WaitFinals(id, 2);
    ConfigNode during = report_->Finals(id).back();
    EXPECT_EQ(during.run.status, StatusMaintenance);
    EXPECT_EQ(during.run.explanation, kMaintenanceText);
    EXPECT_EQ(during.run.errorCount, 1);

    window.RepeatInterval = RepeatNever;
    ASSERT_EQ(WriteDownTimes(*store_, window), 1);
    NextPass(60);
    WaitFinals(id, 3);
    ConfigNode after = report_->Finals(id).back();
    EXPECT_EQ(after.run.status, StatusError);
    EXPECT_EQ(after.run.errorCount, 2);
    EXPECT_EQ(after.run.explanation, kMore1);
}

TEST_F(Dispatcher, MonitorNowIsTakenAndABusyItemsRequestIsDropped) {
    const int32_t id = 3001;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(id, "mail01", 3600, 3));
    WriteItems(std::move(items));
    StartAll();
    WaitFinals(id, 1);

    // Not due by its interval: the request makes it due and is deleted.
    ASSERT_EQ(RequestCheck(*store_, id), 1);
    check().CloseGate();
    NextPass(10);
    EXPECT_FALSE(HasRequest(id));
    ASSERT_TRUE(waitUntil([&] { return check().Started(id) == 2; }, kWait));

    // While that check runs, a second request is taken but starts nothing.
    ASSERT_EQ(RequestCheck(*store_, id), 1);
    NextPass(10);
    EXPECT_FALSE(HasRequest(id));
    check().OpenGate();
    WaitFinals(id, 2);
    NextPass(10);
    NextPass(10);
    EXPECT_EQ(check().Started(id), 2);
    EXPECT_EQ(report_->FinalCount(id), 2u);
}

TEST_F(Dispatcher, ARequestNoThreadCouldTakeWaitsForALaterPass) {
    const int32_t busy = 3051, manual = 3052;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(busy, "web01", 3600, 3));
    items.push_back(Item(manual, "manual", -1, 3));
    WriteItems(std::move(items));
    StartAll();
    WaitFinals(busy, 1);

    // The only check thread is held by the first item...
    ASSERT_EQ(RequestCheck(*store_, busy), 1);
    check().CloseGate();
    NextPass(10);
    ASSERT_TRUE(waitUntil([&] { return check().Started(busy) == 2; }, kWait));
    // ...so the on-request item finds no thread: its request must survive.
    ASSERT_EQ(RequestCheck(*store_, manual), 1);
    NextPass(10);
    EXPECT_EQ(check().Started(manual), 0);
    EXPECT_TRUE(HasRequest(manual));

    check().OpenGate();
    WaitFinals(busy, 2);
    NextPass(10);
    WaitFinals(manual, 1);
    EXPECT_FALSE(HasRequest(manual));
}

TEST_F(Dispatcher, ElapsedIntervalLeavesTheRequestForLater) {
    const int32_t id = 3101;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(id, "ftp01", 60, 3));
    WriteItems(std::move(items));
    StartAll();
    WaitFinals(id, 1);
    ASSERT_EQ(RequestCheck(*store_, id), 1);
    NextPass(60); // due by interval: the request stays
    WaitFinals(id, 2);
    EXPECT_TRUE(HasRequest(id));
    NextPass(10); // now taken
    WaitFinals(id, 3);
    EXPECT_FALSE(HasRequest(id));
}

TEST_F(Dispatcher, NegativeIntervalRunsOnRequestOnly) {
    const int32_t id = 4001;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(id, "manual", -1, 3));
    WriteItems(std::move(items));
    StartAll();
    for (int64_t step : {10, 3600, 86400 * 30})
        NextPass(step);
    EXPECT_EQ(check().Started(id), 0);
    ASSERT_EQ(RequestCheck(*store_, id), 1);
    NextPass(10);
    WaitFinals(id, 1);
    NextPass(10);
    EXPECT_EQ(check().Started(id), 1);
}

TEST_F(Dispatcher, APassConsidersOnlyTheFirst2047Items) {
    // Items that are never due by interval; requests at both sides of the
    // limit show which ones a pass looked at.
    const int32_t first = 10000, count = 2050;
    std::vector<std::unique_ptr<ConfigNode>> items;
    for (int32_t k = 0; k < count; ++k)
        items.push_back(Item(first + k, "i" + std::to_string(k), -1, 3));
    WriteItems(std::move(items));
    StartAll();
    const int32_t inside = first + 2046, outside1 = first + 2047, outside2 = first + 2049;
    for (int32_t id : {first, inside, outside1, outside2})
        ASSERT_EQ(RequestCheck(*store_, id), 1);
    NextPass(10);
    EXPECT_FALSE(HasRequest(first));
    EXPECT_FALSE(HasRequest(inside));
    EXPECT_TRUE(HasRequest(outside1));
    EXPECT_TRUE(HasRequest(outside2));
}

TEST_F(Dispatcher, AnItemDeletedDuringItsCheckGetsNoResult) {
    const int32_t keep = 5001, gone = 5002;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(keep, "stays", 60, 3));
    items.push_back(Item(gone, "goes", -1, 3));
    WriteItems(std::move(items));
    StartAll();
    WaitFinals(keep, 1);
    check().CloseGate();
    ASSERT_EQ(RequestCheck(*store_, gone), 1);
    NextPass(10);
    ASSERT_TRUE(waitUntil([&] { return check().Started(gone) == 1; }, kWait));

    // The console deletes it and saves the tree with a new stamp.
    clock_.advance(1);
    items.clear();
    items.push_back(Item(keep, "stays", 60, 3));
    WriteItems(std::move(items));
    NextPass(10); // the tick reloads before its pass
    check().OpenGate();
    // The thread frees itself after its hand-back; the next tick comes only
    // once the dispatcher's queue (the hand-back with it) is empty.
    ASSERT_TRUE(waitUntil([&] { return AllChecksIdle(); }, kWait));
    NextPass(10);
    EXPECT_EQ(report_->FinalCount(gone), 0u);
    EXPECT_EQ(report_->BusyCount(gone), 1u);
    // The item that stayed kept its state across the reload.
    EXPECT_EQ(report_->FinalCount(keep), 1u);
    StopAll();
    for (const auto& r : History())
        if (r.id == gone) ADD_FAILURE() << "history record for the deleted item: " << r.text;
}

} // namespace
} // namespace wdl::test

namespace wdl::test {
namespace {

// A check thread whose queue refuses the first posts, as a thread that has
// just ended would.
class RefusingCheck : public ScriptedCheck {
  public:
    using ScriptedCheck::ScriptedCheck;
    int PostWork(std::unique_ptr<ConfigNode> item) override {
        if (refusals_.fetch_sub(1) > 0) return -1; // the record is freed here
        return ScriptedCheck::PostWork(std::move(item));
    }
    std::atomic<int> refusals_{1};
};

TEST_F(Dispatcher, AFailedPostFreesTheThreadAndTheItem) {
    const int32_t id = 6001;
    std::vector<std::unique_ptr<ConfigNode>> items;
    items.push_back(Item(id, "router", 60, 3));
    WriteItems(std::move(items));
    report_ = std::make_unique<TappedReport>(OpenStoreOn(dir_.path()), kFastTickMs);
    ASSERT_EQ(report_->Start(), 1);
    dispatcher_ = std::make_unique<CThreadDispatcher>(OpenStoreOn(dir_.path()), report_.get(),
                                                      checks_, kFastTickMs);
    auto c = std::make_unique<RefusingCheck>(dispatcher_.get());
    RefusingCheck* refusing = c.get();
    c->Start();
    ASSERT_TRUE(waitUntil([&] { return refusing->IsInitialised(); }, kWait));
    scripted_.push_back(refusing);
    checks_.push_back(std::move(c));
    dispatcher_->Start();
    ASSERT_TRUE(waitUntil([&] { return dispatcher_->PassCount() >= 1; }, kWait));

    // The first pass lost its post: nothing is reserved and nothing ran.
    ASSERT_TRUE(waitUntil([&] { return report_->BusyCount(id) == 1; }, kWait));
    EXPECT_FALSE(refusing->IsReserved());
    EXPECT_EQ(refusing->Started(id), 0);
    // The item was not left busy: the next pass checks it.
    NextPass(10);
    WaitFinals(id, 1);
    EXPECT_EQ(refusing->Started(id), 1);
    EXPECT_EQ(report_->BusyCount(id), 2u);
}

} // namespace
} // namespace wdl::test
