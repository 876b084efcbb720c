// The report thread on its own: what a busy notice changes, when the text
// log and the history record an item, that the file-log settings are read
// for every record, and that only a going down or a coming back reaches the
// actions, in their order and with their flags.
#include "config/activity_ring.h"
#include "config/globals.h"
#include "config/results_file.h"
#include "config/text_log.h"
#include "platform/event_log.h"
#include "service/event_records.h"
#include "tests/dispatch/dispatch_fixture.h"

namespace wdl::test {
namespace {

struct ActionCall {
    int slot;
    int32_t id;
    bool goneDown, comeBack;
};

class RecordingAction : public CAction {
  public:
    RecordingAction(int slot, std::mutex& m, std::vector<ActionCall>& calls)
        : slot_(slot), m_(m), calls_(calls) {}
    void Execute(const ConfigNode& item, bool goneDown, bool comeBack) override {
        std::lock_guard<std::mutex> g(m_);
        calls_.push_back({slot_, item.id, goneDown, comeBack});
    }

  private:
    int slot_;
    std::mutex& m_;
    std::vector<ActionCall>& calls_;
};

using ReportThread = DispatchFixture;

ConfigNode Update(int32_t id, int32_t status, int32_t previous, int32_t errors, int32_t reported,
                  const std::string& text) {
    ConfigNode n(id);
    n.DisplayName = "host" + std::to_string(id);
    n.Type = kPingType;
    n.Errors2Failure = 2;
    n.run.status = status;
    n.run.previousStatus = previous;
    n.run.errorCount = errors;
    n.run.reported = reported;
    n.run.resultText = text;
    n.run.resultTime = 1700000000;
    return n;
}

TEST_F(ReportThread, SinksAndActionsPerUpdate) {
    std::mutex m;
    std::vector<ActionCall> calls;
    auto report = std::make_unique<CThreadReport>(OpenStoreOn(dir_.path()), kFastTickMs);
    for (int slot = 0; slot < kActionSlotCount; ++slot)
        report->SetAction(ActionSlot(slot), std::make_unique<RecordingAction>(slot, m, calls));
    ASSERT_EQ(report->Start(), 1);
    auto ringSize = [&] {
        auto s = OpenStoreOn(dir_.path());
        ReadRingSection(*s);
        size_t k = 0;
        std::string t;
        for (int32_t i = 0; i < 100; ++i)
            if (ReadRingEntry(*s, i, t, false)) ++k;
        return k;
    };
    auto logLines = [&] {
        std::string log = readFile(dir_ / "server/logs/LOG.TXT");
        return size_t(std::count(log.begin(), log.end(), '\n'));
    };
    auto callCount = [&] {
        std::lock_guard<std::mutex> g(m);
        return calls.size();
    };
    ASSERT_EQ(ringSize(), 1u); // the started banner
    ASSERT_EQ(logLines(), 2u); // header and banner

    // A busy notice: the result file only.
    ConfigNode busy = Update(7, StatusError, StatusError, 1, 1, "old text");
    busy.run.busy = 1;
    report->PostWorkCopy(busy);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto s = OpenStoreOn(dir_.path());
            auto r = ReadResults(*s);
            return r.count(7) && r[7].busy == 1;
        },
        kWait));
    {
        auto s = OpenStoreOn(dir_.path());
        ResultRecord r = ReadResults(*s)[7];
        EXPECT_EQ(r.status, StatusError);
        EXPECT_EQ(r.resultText, "old text");
    }

    // Unchanged result of a reported item: result file and ring only, and
    // no event for the actions.
    report->PostWorkCopy(Update(7, StatusSuccess, StatusSuccess, 0, 1, "same"));
    ASSERT_TRUE(waitUntil([&] { return ringSize() == 2; }, kWait));
    EXPECT_EQ(logLines(), 2u);

    // Going down with the text log switched off in between: the history
    // has it, the text log does not; switched on again, the next one shows.
    FileLogSettings off;
    off.Enabled = 0;
    off.Path = dir_ / "server/logs";
    ASSERT_EQ(WriteFileLog(*store_, off), 1);
    report->PostWorkCopy(Update(7, StatusFailure, StatusError, 2, 1, "down"));
    ASSERT_TRUE(waitUntil([&] { return callCount() == 6; }, kWait));
    EXPECT_EQ(logLines(), 2u);
    off.Enabled = 1;
    ASSERT_EQ(WriteFileLog(*store_, off), 1);
    report->PostWorkCopy(Update(7, StatusSuccess, StatusFailure, 0, 1, "back"));
    ASSERT_TRUE(waitUntil([&] { return callCount() == 12; }, kWait));
    EXPECT_EQ(logLines(), 3u);
    EXPECT_EQ(ringSize(), 4u);

    {
        std::lock_guard<std::mutex> g(m);
        for (size_t k = 0; k < calls.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(calls[k].slot, int(k % 6)); // network message first, pager last
            EXPECT_EQ(calls[k].goneDown, k / 6 == 0);
            EXPECT_EQ(calls[k].comeBack, k / 6 == 1);
        }
    }
    report->Stop();
    report.reset();
    std::vector<HistoryRecord> h = History();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].text, "down");
    EXPECT_EQ(h[1].text, "back");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "server/res/result.dat"));
}

// Output paths taken by something else: monitoring goes on, and each sink
// says so in one record, again at most once an hour.
class CapturedEvents : public EventLog {
  public:
    CapturedEvents() { EventLog::set(this); }
    ~CapturedEvents() override { EventLog::set(nullptr); }
    int Write(uint32_t eventId, const std::string& text) override {
        std::lock_guard<std::mutex> g(m);
        records.emplace_back(eventId, text);
        return 0;
    }
    std::vector<std::string> TextsOf(uint32_t eventId) {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::string> out;
        for (auto& [id, text] : records)
            if (id == eventId) out.push_back(text);
        return out;
    }
    std::mutex m;
    std::vector<std::pair<uint32_t, std::string>> records;
};

TEST_F(ReportThread, SinksThatCannotWriteSaySoHourly) {
    namespace fs = std::filesystem;
    fs::remove_all(dir_ / "server/logs");
    writeFile(dir_ / "server/logs", "a file");
    fs::remove_all(dir_ / "server/db");
    fs::create_directories(dir_ / "server/db/" + HistoryFileName(clock_.now()));
    CapturedEvents events;
    auto store = OpenStoreOn(dir_.path());
    ConfigNode item = Update(7, StatusError, StatusError, 1, 0, "Timed out");
    item.run.resultTime = clock_.now();
    {
        CReportFileLog log(*store); // its banner fails
        CReportReportLog history(*store);
        for (int i = 0; i < 3; ++i) {
            log.Report(item, true, false, false);
            history.Report(item, true, false, false);
            clock_.advance(600);
        }
        auto texts = events.TextsOf(kEventOutputTrouble);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[0].find("CReportFileLog: " + (dir_ / "server/logs") + ": Not a directory"),
                  std::string::npos)
            << texts[0];
        EXPECT_NE(texts[1].find("CReportReportLog: "), std::string::npos) << texts[1];
        EXPECT_NE(texts[1].find("Is a directory"), std::string::npos) << texts[1];

        clock_.advance(3600);
        log.Report(item, true, false, false);
        history.Report(item, true, false, false);
        EXPECT_EQ(events.TextsOf(kEventOutputTrouble).size(), 4u);
    }
    EXPECT_EQ(readFile(dir_ / "server/logs"), "a file");
}

} // namespace
} // namespace wdl::test
