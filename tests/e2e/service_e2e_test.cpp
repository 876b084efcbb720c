// The whole service on a temporary installation root: the real wdlsrvc pings
// a few items, and their results reach every file the console and the
// administrator read (result file, activity-log ring, text log, history). A
// stop leaves its records behind and removes the result file.
//
// The service runs in a network namespace of its own (service_fixture.h).
// Everything is read back through the configuration store's own
// readers, as the console reads it.
#include "config/activity_ring.h"
#include "config/config_store.h"
#include "config/control_file.h"
#include "config/globals.h"
#include "config/history.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/text_log.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "tests/e2e/service_fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int32_t kPings = 100;
constexpr int32_t kLoopback = 101;
constexpr int32_t kLocalhost = 102;
constexpr int32_t kNowhere = 103;
constexpr int32_t kHeld = 104;
constexpr int32_t kOnRequest = 200;
constexpr int32_t kAskedFor = 201;

constexpr const char* kNowhereHost = "wardline-e2e-no-such-host.invalid";

struct PingSpec {
    int32_t id;
    const char* name;
    const char* server;
    int32_t interval;
    int32_t errors2Failure;
    int32_t onHold;
};

// Short intervals (a pass runs at most every 5 s anyway); the unresolvable
// host fails after two errors, so its going down is seen within the test.
// The last item has no interval that ever elapses: it runs on request only.
const PingSpec kItems[] = {
    {kLoopback, "Loopback", "127.0.0.1", 5, 3, 0},
    {kLocalhost, "Local host by name", "localhost", 5, 3, 0},
    {kNowhere, "Nowhere", kNowhereHost, 5, 2, 0},
    {kHeld, "Held", "127.0.0.1", 5, 3, 1},
    {kAskedFor, "Asked for", "127.0.0.1", -1, 3, 0},
};

std::unique_ptr<ConfigNode> Folder(int32_t id, const char* name) {
    auto n = std::make_unique<ConfigNode>(id);
    n->DisplayName = name;
    n->Type = MonitorFolder;
    return n;
}

std::unique_ptr<ConfigNode> Ping(const PingSpec& s) {
    auto n = std::make_unique<ConfigNode>(s.id);
    n->DisplayName = s.name;
    n->Type = MonitorIcmpPing;
    n->ParamServer = s.server;
    n->Param[0] = "1000"; // reply timeout, ms
    n->Param[1] = "4";
    n->Interval = s.interval;
    n->Errors2Failure = s.errors2Failure;
    n->OnHold = s.onHold;
    // No actions: nobody is to be notified by a test.
    for (NotifyGroup* g : {&n->NotifyMailOffline, &n->NotifyMailOnline, &n->NotifyNetworkOffline,
                           &n->NotifyNetworkOnline, &n->NotifySmsOffline, &n->NotifySmsOnline})
        g->Enabled = 0;
    return n;
}

const PingSpec& SpecOf(int32_t id) {
    for (const auto& s : kItems)
        if (s.id == id) return s;
    return kItems[0];
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

bool StartsWith(const std::string& s, const std::string& head) {
    return s.compare(0, head.size(), head) == 0;
}

// A text-log line: four fields, then the message (which may hold commas).
struct LogLine {
    std::string time, description, type, status, message;
};

bool SplitLogLine(const std::string& line, LogLine& out) {
    std::string* fields[] = {&out.time, &out.description, &out.type, &out.status};
    size_t at = 0;
    for (std::string* f : fields) {
        size_t comma = line.find(',', at);
        if (comma == std::string::npos) return false;
        *f = line.substr(at, comma - at);
        at = comma + 1;
    }
    out.message = line.substr(at);
    return true;
}

class ServiceEndToEnd : public test::ServiceFixture {
  protected:
    void WriteSampleTree() {
        ConfigNode root(kRootId);
        root.DisplayName = "Root";
        root.Type = MonitorFolder;
        // The requested item comes first in tree order, so the first pass
        // reaches it while a ping thread is still free: a request taken in
        // a pass with no free thread would be gone without a check.
        auto onRequest = Folder(kOnRequest, "On request");
        AppendChild(*onRequest, Ping(SpecOf(kAskedFor)));
        AppendChild(root, std::move(onRequest));
        auto pings = Folder(kPings, "Pings");
        for (int32_t id : {kLoopback, kLocalhost, kNowhere, kHeld})
            AppendChild(*pings, Ping(SpecOf(id)));
        AppendChild(root, std::move(pings));
        ASSERT_EQ(WriteTree(*store_, root), 1);
        // Room for every entry of the run, so the ring never wraps here.
        GuiLogSettings ring;
        ring.MaxEntries = 1000;
        ASSERT_EQ(WriteGuiLog(*store_, ring), 1);
        // What the console's "Monitor now" leaves for the service.
        ASSERT_EQ(RequestCheck(*store_, kAskedFor), 1);
    }

    std::unordered_map<int32_t, ResultRecord> Results() { return ReadResults(*store_); }

    // Every history record of every month file, with the file it came from.
    std::vector<std::pair<std::string, HistoryRecord>> History() {
        std::vector<std::pair<std::string, HistoryRecord>> out;
        for (const auto& f : fs::directory_iterator(root_ + "/server/db")) {
            std::string content = test::readFile(f.path());
            EXPECT_EQ(content.find('\n'), content.find("\r\n") + 1)
                << "history lines end with CR LF: " << f.path();
            for (const std::string& line : Lines(content)) {
                HistoryRecord r;
                EXPECT_TRUE(ParseHistoryLine(line, r)) << line;
                out.emplace_back(f.path().filename().string(), r);
            }
        }
        return out;
    }

    std::string Diagnostics() {
        return "\n--- service output ---\n" + test::readFile(out_) + "--- result.dat ---\n" +
               test::readFile(store_->resultFile) + "--- log.dat ---\n" +
               test::readFile(store_->activityLog) + "--- LOG.TXT ---\n" +
               test::readFile(TextLogPath(root_ + "/server/logs"));
    }
};

TEST_F(ServiceEndToEnd, PingsReachEveryFileAndTheStopIsRecorded) {
    WriteSampleTree();
    const int64_t startedAt = time(nullptr);
    StartService();

    // Until every item has results to judge by: loopback twice (a repeated
    // unchanged result), the unresolvable host three times (Error, the
    // going down, Failure once more), the others once; and no check under way.
    bool settled = test::waitUntil(
        [&] {
            auto ring = Ring();
            if (RingTextsOf(ring, "Loopback").size() < 2 || RingTextsOf(ring, "Nowhere").size() < 3)
                return false;
            for (const char* n : {"Local host by name", "Held", "Asked for"})
                if (RingTextsOf(ring, n).empty()) return false;
            auto results = Results();
            for (const auto& s : kItems) {
                auto it = results.find(s.id);
                if (it == results.end() || it->second.busy != 0) return false;
            }
            return true;
        },
        180s);
    ASSERT_TRUE(settled) << Diagnostics();

    // The result file, as the console reads it.
    auto results = Results();
    const std::string notFound =
        std::string("Computer ") + kNowhereHost + " may be down (host not found, ERROR 110";
    struct Expect {
        int32_t id;
        int32_t status;
        const char* explanation; // a pattern
        std::string textHead;
    };
    const Expect expected[] = {
        {kLoopback, StatusSuccess, "", "Reply from 127.0.0.1: "},
        {kLocalhost, StatusSuccess, "", "Reply from localhost: "},
        // Minutes since going down, on a slow machine perhaps more than 0.
        {kNowhere, StatusFailure, R"(Down for 00h \d\dm)", notFound},
        {kHeld, StatusOnHold, "", "On Hold"},
        {kAskedFor, StatusSuccess, "", "Reply from 127.0.0.1: "},
    };
    const int64_t seenAt = time(nullptr);
    for (const auto& e : expected) {
        SCOPED_TRACE(SpecOf(e.id).name);
        const ResultRecord& r = results[e.id];
        EXPECT_EQ(r.status, e.status);
        EXPECT_EQ(r.busy, 0);
        EXPECT_TRUE(std::regex_match(r.explanation, std::regex(e.explanation))) << r.explanation;
        EXPECT_TRUE(StartsWith(r.resultText, e.textHead)) << r.resultText;
        EXPECT_GE(r.resultTime, startedAt);
        EXPECT_LE(r.resultTime, seenAt);
    }
    std::regex reply(R"(Reply from (127\.0\.0\.1|localhost): (< 10|\d+) msec)");
    EXPECT_TRUE(std::regex_match(results[kLoopback].resultText, reply))
        << results[kLoopback].resultText;
    EXPECT_EQ(results[kHeld].resultText, "On Hold");
    EXPECT_EQ(results.count(kPings), 0u) << "folders are never checked";
    EXPECT_EQ(results.count(kOnRequest), 0u);
    // The request was taken: its key is gone.
    ReadSection(*store_, "MonitorNow", store_->controlFile);
    EXPECT_EQ(GetNumber(*store_, std::to_string(kAskedFor).c_str(), 0), 0);

    // Stop, as systemd or Ctrl-C would.
    const int64_t stopAt = time(nullptr);
    ASSERT_TRUE(service_.signal(SIGTERM));
    EXPECT_EQ(service_.wait(90s), 0) << Diagnostics();
    const int64_t stoppedAt = time(nullptr);
    EXPECT_FALSE(fs::exists(store_->resultFile)) << "the result file goes with the service";

    // The activity-log ring: the banners around every final result.
    auto ring = Ring();
    ASSERT_GE(ring.size(), 2u) << Diagnostics();
    EXPECT_LT(ring.size(), 1000u) << "the ring wrapped; raise MaxEntries";
    EXPECT_EQ(ring.front().text, kBannerStarted);
    EXPECT_EQ(ring.back().text, kBannerStopped);
    for (size_t i = 1; i < ring.size(); i++)
        EXPECT_GE(ring[i].time, ring[i - 1].time) << "slot " << i;
    for (const std::string& t : RingTextsOf(ring, "Loopback"))
        EXPECT_TRUE(std::regex_match(t, reply)) << t;
    auto nowhere = RingTextsOf(ring, "Nowhere");
    ASSERT_GE(nowhere.size(), 3u);
    // The entry ends in a blank after the explanation, which an INI read
    // trims like any value's.
    const std::regex notFoundThen(std::string("Computer ") + kNowhereHost +
                                  " may be down \\(host not found, ERROR 110\\d\\d\\), (.*)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(nowhere[0], m, notFoundThen)) << nowhere[0];
    EXPECT_EQ(m[1], "Will be considered as failure after 1 more errors");
    ASSERT_TRUE(std::regex_match(nowhere[1], m, notFoundThen)) << nowhere[1];
    EXPECT_EQ(m[1], "Down for 00h 00m");
    std::regex downFor(".*\\), Down for \\d\\dh \\d\\dm$");
    for (size_t i = 2; i < nowhere.size(); i++)
        EXPECT_TRUE(std::regex_match(nowhere[i], downFor)) << nowhere[i];
    for (const std::string& t : RingTextsOf(ring, "Held"))
        EXPECT_EQ(t, "On Hold");
    EXPECT_EQ(RingTextsOf(ring, "Asked for").size(), 1u) << "checked on request only, once";

    // The text log: header, banners, and a record only for a first result,
    // a going down or a coming back, whatever came in between.
    auto log = Lines(test::readFile(TextLogPath(root_ + "/server/logs")));
    ASSERT_GE(log.size(), 3u) << Diagnostics();
    EXPECT_EQ(log.front(), kTextLogHeader);
    std::regex logTime(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d (AM|PM))");
    std::vector<LogLine> records;
    for (size_t i = 1; i < log.size(); i++) {
        LogLine l;
        ASSERT_TRUE(SplitLogLine(log[i], l)) << log[i];
        EXPECT_TRUE(std::regex_match(l.time, logTime)) << log[i];
        records.push_back(l);
    }
    for (const LogLine* banner : {&records.front(), &records.back()}) {
        EXPECT_EQ(banner->description, "Unknown");
        EXPECT_EQ(banner->type, "Unknown");
        EXPECT_EQ(banner->status, StatusText(StatusUnknown));
    }
    EXPECT_EQ(records.front().message, kBannerStarted);
    EXPECT_EQ(records.back().message, kBannerStopped);
    std::map<std::string, std::vector<std::string>> logged; // name -> status texts
    for (size_t i = 1; i + 1 < records.size(); i++) {
        EXPECT_EQ(records[i].type, MonitorTypeName(MonitorIcmpPing)) << log[i + 1];
        logged[records[i].description].push_back(records[i].status);
    }
    const std::map<std::string, std::vector<std::string>> expectedLog = {
        {"Loopback", {StatusText(StatusSuccess)}},
        {"Local host by name", {StatusText(StatusSuccess)}},
        {"Nowhere", {StatusText(StatusError), StatusText(StatusFailure)}},
        {"Held", {StatusText(StatusOnHold)}},
        {"Asked for", {StatusText(StatusSuccess)}},
    };
    EXPECT_EQ(logged, expectedLog);

    // The history: the same occasions as the text log, with the same times,
    // then one stop record for every node of the tree, folders included.
    auto history = History();
    std::map<int32_t, std::vector<int32_t>> resultStatuses;
    std::multiset<int32_t> stopped;
    for (const auto& [file, r] : history) {
        EXPECT_EQ(file, HistoryFileName(r.time)) << "a record goes to the month of its time";
        if (r.text == kServiceStoppedText) {
            stopped.insert(r.id);
            EXPECT_EQ(r.status, StatusUnknown);
            EXPECT_GE(r.time, stopAt);
            EXPECT_LE(r.time, stoppedAt);
            continue;
        }
        resultStatuses[r.id].push_back(r.status);
        EXPECT_GE(r.time, startedAt);
        EXPECT_LE(r.time, stopAt);
        // The text-log record of the same result.
        const std::string name = SpecOf(r.id).name;
        bool found = false;
        for (const LogLine& l : records)
            found |= l.description == name && l.time == FormatLogTime(r.time) &&
                     l.status == StatusText(r.status) && l.message == r.text;
        EXPECT_TRUE(found) << "no text-log line for history record " << r.id << " " << r.text;
    }
    const std::map<int32_t, std::vector<int32_t>> expectedHistory = {
        {kLoopback, {StatusSuccess}},
        {kLocalhost, {StatusSuccess}},
        {kNowhere, {StatusError, StatusFailure}},
        {kHeld, {StatusOnHold}},
        {kAskedFor, {StatusSuccess}},
    };
    EXPECT_EQ(resultStatuses, expectedHistory);
    const std::multiset<int32_t> everyNode = {kRootId,  kPings, kLoopback,  kLocalhost,
                                              kNowhere, kHeld,  kOnRequest, kAskedFor};
    EXPECT_EQ(stopped, everyNode);
}

} // namespace
} // namespace wdl
