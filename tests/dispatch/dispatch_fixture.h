// A temporary installation root with a real report thread (tapped, so a
// test sees every update it handled), the real dispatcher, and scripted
// check threads that answer from a per-item table of outcomes. Time is a
// mock clock: a test moves it to make items due and passes run; the threads
// tick every few milliseconds of real time.
#pragma once

#include "config/config_store.h"
#include "config/control_file.h"
#include "config/history.h"
#include "config/monitor_types.h"
#include "ini/profile.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "service/checks/thread_check.h"
#include "service/dispatcher.h"
#include "service/item_state.h"
#include "service/report_thread.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wdl::test {

inline constexpr uint32_t kFastTickMs = 10;
inline constexpr auto kWait = std::chrono::seconds(20); // bounds a hang only

struct Outcome {
    int32_t code = StatusSuccess;
    std::string text = "scripted";
};

// A check thread that answers from a table: the next outcome scripted for
// the item's id, or Success. It is a real check thread (guard steps and
// hand-back included); only the check itself is scripted. With the gate
// closed a check waits until it opens again (a check in progress).
// The outcomes still to come per item id; threads of one pool share one, so
// an item's answers do not depend on which thread checks it.
struct ScriptBook {
    std::mutex m;
    std::map<int32_t, std::deque<Outcome>> next;
    void Add(int32_t id, std::vector<Outcome> outcomes) {
        std::lock_guard<std::mutex> g(m);
        for (auto& o : outcomes)
            next[id].push_back(std::move(o));
    }
    Outcome Take(int32_t id) {
        std::lock_guard<std::mutex> g(m);
        Outcome o;
        auto& q = next[id];
        if (!q.empty()) {
            o = q.front();
            q.pop_front();
        }
        return o;
    }
};

class ScriptedCheck : public CThreadCheck {
  public:
    explicit ScriptedCheck(CThreadBase* owner, int index = 0,
                           std::shared_ptr<ScriptBook> book = std::make_shared<ScriptBook>())
        : CThreadCheck(owner, CheckPool::IcmpPing, index), book_(std::move(book)) {}
    ~ScriptedCheck() override {
        OpenGate();
        EndThread();
    }

    void Script(int32_t id, std::vector<Outcome> outcomes) { book_->Add(id, std::move(outcomes)); }
    void CloseGate() {
        std::lock_guard<std::mutex> g(m_);
        gateOpen_ = false;
    }
    void OpenGate() {
        {
            std::lock_guard<std::mutex> g(m_);
            gateOpen_ = true;
        }
        cv_.notify_all();
    }
    int Started(int32_t id) const {
        std::lock_guard<std::mutex> g(m_);
        auto it = started_.find(id);
        return it == started_.end() ? 0 : it->second;
    }

  protected:
    bool RunCheck(ConfigNode& record) override {
        Outcome o = book_->Take(record.id);
        {
            std::unique_lock<std::mutex> l(m_);
            ++started_[record.id];
            cv_.wait(l, [&] { return gateOpen_; });
        }
        SetOutcome(record, o.code, o.text);
        return true;
    }

  private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool gateOpen_ = true;
    std::shared_ptr<ScriptBook> book_;
    std::map<int32_t, int> started_;
};

// The real report thread, remembering every update after handling it.
class TappedReport : public CThreadReport {
  public:
    using CThreadReport::CThreadReport;
    ~TappedReport() override { EndThread(); }

    std::vector<ConfigNode> Finals(int32_t id) const {
        std::lock_guard<std::mutex> g(m_);
        std::vector<ConfigNode> out;
        for (const auto& n : seen_)
            if (n.id == id && !n.run.busy) out.push_back(n);
        return out;
    }
    size_t FinalCount(int32_t id) const { return Finals(id).size(); }
    size_t BusyCount(int32_t id) const {
        std::lock_guard<std::mutex> g(m_);
        size_t k = 0;
        for (const auto& n : seen_)
            if (n.id == id && n.run.busy) ++k;
        return k;
    }

  protected:
    int OnWork(std::unique_ptr<ConfigNode> item) override {
        ConfigNode copy = *item;
        CThreadReport::OnWork(std::move(item));
        std::lock_guard<std::mutex> g(m_);
        seen_.push_back(std::move(copy));
        return 0;
    }

  private:
    mutable std::mutex m_;
    std::vector<ConfigNode> seen_;
};

inline std::unique_ptr<ConfigStore> OpenStoreOn(const std::string& root) {
    return OpenStoreAt(root);
}

inline constexpr int32_t kPingType = 10;

// An item node for a test tree.
inline std::unique_ptr<ConfigNode> Item(int32_t id, const std::string& name, int32_t interval,
                                        int32_t errors2Failure, int32_t type = kPingType) {
    auto n = std::make_unique<ConfigNode>(id);
    n->DisplayName = name;
    n->Type = type;
    n->Interval = interval;
    n->Errors2Failure = errors2Failure;
    return n;
}

class DispatchFixture : public ::testing::Test {
  protected:
    DispatchFixture()
        : tz_("TZ", "UTC"), registry_("WDL_REGISTRY", dir_ / "registry.ini"), clock_(1700000000),
          scoped_(clock_) {
        tzset();
        for (const char* d :
             {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
            std::filesystem::create_directories(dir_ / d);
        // The check threads open their own store on the root the registry names.
        ini::WriteString(dir_ / "registry.ini", "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline",
                         "RootDirectory", dir_.path().c_str());
        store_ = OpenStoreOn(dir_.path());
    }
    ~DispatchFixture() override {
        StopAll();
        ini::ClearCache();
    }

    // A Root folder holding the given items, written as the console would.
    void WriteItems(std::vector<std::unique_ptr<ConfigNode>> items) {
        ConfigNode root(kRootId);
        root.DisplayName = "Root";
        root.Type = 1;
        for (auto& i : items)
            AppendChild(root, std::move(i));
        ASSERT_EQ(WriteTree(*store_, root), 1);
    }

    // `script` runs on each check thread before the dispatcher starts (its
    // first pass checks every new item at once).
    void StartAll(const std::function<void(ScriptedCheck&)>& script = {}, int checkThreads = 1) {
        report_ = std::make_unique<TappedReport>(OpenStoreOn(dir_.path()), kFastTickMs);
        if (reportSetup_) reportSetup_(*report_);
        ASSERT_EQ(report_->Start(), 1);
        dispatcher_ = std::make_unique<CThreadDispatcher>(OpenStoreOn(dir_.path()), report_.get(),
                                                          checks_, kFastTickMs);
        for (int i = 0; i < checkThreads; ++i) {
            auto c = std::make_unique<ScriptedCheck>(dispatcher_.get(), i);
            if (script) script(*c);
            c->Start();
            ASSERT_TRUE(waitUntil([&] { return c->IsInitialised(); }, kWait));
            scripted_.push_back(c.get());
            checks_.push_back(std::move(c));
        }
        ASSERT_EQ(dispatcher_->Start(), 1);
        ASSERT_TRUE(waitUntil([&] { return dispatcher_->PassCount() >= 1; }, kWait));
    }

    // Dispatcher first (its stop hook writes the history), then the checks,
    // then the report thread, as the service does.
    void StopAll() {
        if (dispatcher_) {
            dispatcher_->Stop();
            dispatcher_->EndThread(10000);
        }
        // The checks go before the dispatcher object: a late hand-back then
        // finds its queue closed rather than a freed object.
        for (auto& c : checks_)
            c->Stop();
        checks_.clear();
        dispatcher_.reset();
        scripted_.clear();
        if (report_) report_->Stop();
        report_.reset();
    }

    ScriptedCheck& check() { return *scripted_.at(0); }

    // Called with the report thread before StartAll starts it (to fill its
    // action slots).
    std::function<void(TappedReport&)> reportSetup_;

    // Moves time on and waits for the pass that follows.
    void NextPass(int64_t seconds) {
        const uint64_t before = dispatcher_->PassCount();
        clock_.advance(seconds);
        ASSERT_TRUE(waitUntil([&] { return dispatcher_->PassCount() > before; }, kWait));
    }
    // Waits until the report thread has handled `n` final updates of `id`.
    void WaitFinals(int32_t id, size_t n) {
        ASSERT_TRUE(waitUntil([&] { return report_->FinalCount(id) >= n; }, kWait))
            << "item " << id << " has " << report_->FinalCount(id) << " of " << n;
        // A check thread frees itself just after its hand-back; a pass in
        // between would find no free thread and leave the item to a later one.
        ASSERT_TRUE(waitUntil([&] { return AllChecksIdle(); }, kWait));
    }

    bool AllChecksIdle() const {
        for (const ScriptedCheck* c : scripted_)
            if (c->IsReserved()) return false;
        return true;
    }

    bool HasRequest(int32_t id) {
        auto s = OpenStoreOn(dir_.path());
        ReadSection(*s, "MonitorNow", s->controlFile);
        return GetNumber(*s, std::to_string(id).c_str(), 0) != 0;
    }

    std::vector<HistoryRecord> History() {
        auto s = OpenStoreOn(dir_.path());
        std::vector<HistoryRecord> all;
        for (int m = 1; m <= 12; ++m)
            for (int y : {2023, 2024}) {
                auto r = ReadHistoryMonth(*s, y, m);
                all.insert(all.end(), r.begin(), r.end());
            }
        return all;
    }

    TempDir dir_;
    ScopedEnv tz_;
    ScopedEnv registry_;
    MockClock clock_;
    ScopedClock scoped_;
    std::unique_ptr<ConfigStore> store_;
    CheckTable checks_;
    std::vector<ScriptedCheck*> scripted_;
    std::unique_ptr<TappedReport> report_;
    std::unique_ptr<CThreadDispatcher> dispatcher_;
};

} // namespace wdl::test
