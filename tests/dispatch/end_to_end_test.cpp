// The service's own report thread and dispatcher, made by the factories they
// register, on an installation root found through the registry: what a tree
// of checked items leaves in the result file, the activity log, the text log
// and the history, and what a stop leaves behind.
#include "config/activity_ring.h"
#include "config/results_file.h"
#include "config/text_log.h"
#include "service/thread_registry.h"
#include "tests/dispatch/dispatch_fixture.h"

#include <sstream>

namespace wdl::test {
namespace {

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

std::vector<std::string> RingTexts(const std::string& root) {
    auto s = OpenStoreOn(root);
    std::vector<std::string> out;
    ReadRingSection(*s);
    for (int32_t slot = 0; slot < 100; ++slot) {
        std::string text;
        if (ReadRingEntry(*s, slot, text, false) != 0) out.push_back(text);
    }
    return out;
}

using EndToEnd = DispatchFixture;

TEST_F(EndToEnd, ResultsRingTextLogAndHistoryOfAFewChecks) {
    const int32_t folder = 100, up = 101, flaky = 102;
    {
        ConfigNode root(kRootId);
        root.DisplayName = "Root";
        root.Type = 1;
        auto f = std::make_unique<ConfigNode>(folder);
        f->DisplayName = "Servers";
        f->Type = 1;
        AppendChild(*f, Item(up, "alpha", 60, 3));
        AppendChild(*f, Item(flaky, "beta", 60, 2));
        AppendChild(root, std::move(f));
        ASSERT_EQ(WriteTree(*store_, root), 1);
    }
    ThreadFactories& made = RegisteredThreads();
    ASSERT_TRUE(made.report && made.dispatcher);
    std::unique_ptr<CThreadBase> report = made.report();
    ASSERT_EQ(report->Start(), 1);
    CheckTable checks;
    std::unique_ptr<CThreadBase> dispatcherBase = made.dispatcher(report.get(), checks);
    auto* dispatcher = dynamic_cast<CThreadDispatcher*>(dispatcherBase.get());
    ASSERT_NE(dispatcher, nullptr);
    std::vector<ScriptedCheck*> scripted;
    auto book = std::make_shared<ScriptBook>();
    book->Add(up, {{1, "Reply in 1 ms"}, {1, "Reply in 2 ms"}, {1, "Reply in 1 ms"}});
    book->Add(flaky, {{2, "Timed out"}, {2, "Timed out"}, {1, "Reply in 9 ms"}});
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_unique<ScriptedCheck>(dispatcher, i, book);
        c->Start();
        ASSERT_TRUE(waitUntil([&] { return c->IsInitialised(); }, kWait));
        scripted.push_back(c.get());
        checks.push_back(std::move(c));
    }
    auto checksOf = [&](int32_t id) { return scripted[0]->Started(id) + scripted[1]->Started(id); };
    auto results = [&] {
        auto s = OpenStoreOn(dir_.path());
        return ReadResults(*s);
    };
    auto settled = [&](int32_t id, int32_t status) {
        auto r = results();
        auto it = r.find(id);
        return it != r.end() && it->second.busy == 0 && it->second.status == status;
    };
    // A round is over when the ring holds both results and both check
    // threads have freed themselves again.
    auto roundDone = [&](size_t ringEntries) {
        return waitUntil(
            [&] {
                return RingTexts(dir_.path()).size() >= ringEntries && !checks[0]->IsReserved() &&
                       !checks[1]->IsReserved();
            },
            kWait);
    };
    dispatcher->Start();

    // Round 1: first results of both.
    ASSERT_TRUE(roundDone(3));
    ASSERT_TRUE(settled(up, 1) && settled(flaky, 2));
    int64_t firstTime = results()[flaky].resultTime;
    EXPECT_EQ(results()[flaky].explanation, "Will be considered as failure after 1 more errors");
    EXPECT_EQ(results()[flaky].resultText, "Timed out");
    // Round 2: beta goes down.
    clock_.advance(60);
    ASSERT_TRUE(roundDone(5));
    ASSERT_TRUE(settled(flaky, 3) && settled(up, 1));
    EXPECT_EQ(checksOf(up), 2);
    EXPECT_EQ(results()[flaky].explanation, "Down for 00h 00m");
    EXPECT_GT(results()[flaky].resultTime, firstTime);
    // Round 3: beta comes back.
    clock_.advance(60);
    ASSERT_TRUE(roundDone(7));
    ASSERT_TRUE(settled(flaky, 1) && settled(up, 1))
        << ::testing::PrintToString(RingTexts(dir_.path())) << "\n"
        << readFile(dir_ / "server/res/result.dat");
    EXPECT_EQ(checksOf(up), 3);
    {
        ResultRecord beta = results()[flaky];
        EXPECT_EQ(beta.resultText, "Reply in 9 ms");
        EXPECT_EQ(beta.explanation, "");
    }

    const std::string log = readFile(dir_ / "server/logs/LOG.TXT");
    std::vector<std::string> ring = RingTexts(dir_.path());
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(ring[0], kBannerStarted);
    EXPECT_EQ(std::count(ring.begin(), ring.end(), "[alpha] : Reply in 1 ms"), 2);
    EXPECT_EQ(std::count(ring.begin(), ring.end(),
                         "[beta] : Timed out, Will be considered as failure after 1 more errors"),
              1)
        << ::testing::PrintToString(ring);
    EXPECT_EQ(std::count(ring.begin(), ring.end(), "[beta] : Timed out, Down for 00h 00m"), 1);
    EXPECT_EQ(std::count(ring.begin(), ring.end(), "[beta] : Reply in 9 ms"), 1);
    EXPECT_EQ(ring.size(), 7u) << ::testing::PrintToString(ring);

    // The history sink is the report thread's last: its record of the
    // recovery must be in before the dispatcher's stop records follow it.
    ASSERT_TRUE(waitUntil(
        [&] {
            size_t n = 0;
            for (const auto& r : History())
                n += r.id == flaky;
            return n == 3;
        },
        std::chrono::seconds(20)));

    // Stop as the service does: the dispatcher records every node, the
    // report thread's sinks close the files.
    dispatcher->Stop();
    ASSERT_TRUE(dispatcher->EndThread(10000));
    for (auto& c : checks)
        c->Stop();
    checks.clear();
    dispatcherBase.reset();
    report->Stop();
    report.reset();

    std::vector<std::string> lines = Lines(readFile(dir_ / "server/logs/LOG.TXT"));
    ASSERT_GE(lines.size(), 7u) << log;
    EXPECT_EQ(lines[0], kTextLogHeader);
    EXPECT_NE(lines[1].find(std::string(",Unknown,Unknown,Unknown,") + kBannerStarted),
              std::string::npos)
        << lines[1];
    // First reports of both, beta down, beta back: four records between the
    // banners.
    ASSERT_EQ(lines.size(), 7u) << log;
    auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(count(",alpha,Icmp Ping,"), 1);
    EXPECT_EQ(count(",beta,Icmp Ping,"), 3);
    EXPECT_EQ(count(std::string(",") + StatusText(StatusFailure) + ",Timed out"), 1);
    EXPECT_NE(lines[6].find(kBannerStopped), std::string::npos) << lines[6];

    EXPECT_FALSE(std::filesystem::exists(dir_ / "server/res/result.dat"));
    ring = RingTexts(dir_.path());
    EXPECT_EQ(std::count(ring.begin(), ring.end(), std::string(kBannerStopped)), 1);

    std::vector<HistoryRecord> history = History();
    std::map<int32_t, std::vector<HistoryRecord>> byId;
    for (const auto& r : history)
        byId[r.id].push_back(r);
    ASSERT_EQ(byId[flaky].size(), 4u);
    EXPECT_EQ(byId[flaky][0].status, StatusError);
    EXPECT_EQ(byId[flaky][1].status, StatusFailure);
    EXPECT_EQ(byId[flaky][2].status, StatusSuccess);
    EXPECT_EQ(byId[flaky][2].text, "Reply in 9 ms");
    ASSERT_EQ(byId[up].size(), 2u);
    // Every node, folders and the Root included, ends as stopped.
    for (int32_t id : {kRootId, folder, up, flaky}) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(byId[id].empty());
        EXPECT_EQ(byId[id].back().text, kServiceStoppedText);
        EXPECT_EQ(byId[id].back().status, StatusUnknown);
    }
}

} // namespace
} // namespace wdl::test
