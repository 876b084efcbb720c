// The service's main routine in-process, with stand-in threads and a mock
// clock: the order of start-up, stop and teardown, and the wait's timing.
#include "service/service_process.h"

#include "platform/daemon_status.h"
#include "platform/event_log.h"
#include "service/event_records.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;

// What happened, in order, across all threads.
class Journal {
  public:
    void Add(const std::string& entry) {
        std::lock_guard<std::mutex> g(m_);
        entries_.push_back(entry);
    }
    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> g(m_);
        return entries_;
    }
    // The entries that start with `prefix`, in order, without it.
    std::vector<std::string> With(const std::string& prefix) {
        std::vector<std::string> out;
        for (auto& e : Entries())
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        return out;
    }

  private:
    std::mutex m_;
    std::vector<std::string> entries_;
};

struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> reached{false};
    void Reach() { reached = true; }
    void Open() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return open; });
    }
};

class FakeThread : public CThreadBase {
  public:
    FakeThread(Journal& j, std::atomic<int>& running, const std::string& name,
               std::shared_ptr<Gate> stuck = nullptr)
        : CThreadBase(name, kThreadInterval), journal_(j), running_(running),
          stuck_(std::move(stuck)) {
        journal_.Add("create " + name);
    }
    ~FakeThread() override {
        journal_.Add("destroy " + Name());
        Stop();
        EndThread();
    }
    int Start() override {
        journal_.Add("start " + Name());
        return CThreadBase::Start();
    }
    int Stop() override {
        journal_.Add("stop " + Name());
        return CThreadBase::Stop();
    }
    int OnStart() override {
        CThreadBase::OnStart();
        if (stuck_) PostWork(std::make_unique<ConfigNode>());
        running_++;
        return 1;
    }
    int OnWork(std::unique_ptr<ConfigNode>) override {
        std::shared_ptr<Gate> gate = stuck_; // its own reference: the object may be parked
        gate->Reach();
        gate->Wait();
        return 1;
    }

  private:
    Journal& journal_;
    std::atomic<int>& running_;
    std::shared_ptr<Gate> stuck_;
};

// Mock time that also passes, ten times faster than it says: every sleep
// advances the clock and then really waits a tenth of it, so that polling
// loops still give the real threads they poll a chance to move.
class FastClock : public test::MockClock {
  public:
    void sleepMs(uint32_t ms) const override {
        advanceMs(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10));
    }
};

// Runs the main routine on a thread of its own; stops and joins it when the
// test leaves, whatever happened.
class ServiceRun {
  public:
    explicit ServiceRun(CServiceProcess& s)
        : service_(s), thread_([this] { code_ = service_.Main(); }) {}
    ~ServiceRun() { Join(); }
    int Join() {
        if (thread_.joinable()) {
            service_.RequestStop();
            thread_.join();
        }
        return code_;
    }

  private:
    CServiceProcess& service_;
    int code_ = -1;
    std::thread thread_;
};

class RecordingEventLog : public EventLog {
  public:
    int Write(uint32_t eventId, const std::string& text) override {
        std::lock_guard<std::mutex> g(m);
        records.push_back({eventId, text, Clock::get().tickMs()});
        return 0;
    }
    struct Record {
        uint32_t id;
        std::string text;
        uint64_t tick;
    };
    std::vector<Record> Records() {
        std::lock_guard<std::mutex> g(m);
        return records;
    }
    std::mutex m;
    std::vector<Record> records;
};

class QuietNotifier : public StatusNotifier {
  public:
    int Notify(const std::string&) override { return 0; }
};

class ServiceProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "root/server/ctrl");
        test::writeFile(dir / "registry.ini",
                        "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                        "RootDirectory=" +
                            dir / "root" + "\r\n");
        setenv("WDL_REGISTRY", (dir / "registry.ini").c_str(), 1);
        EventLog::set(&events);
        StatusNotifier::set(&notifier);
    }
    void TearDown() override {
        EventLog::set(nullptr);
        StatusNotifier::set(nullptr);
        unsetenv("WDL_REGISTRY");
    }
    ThreadFactories Threads(std::shared_ptr<Gate> stuckHttp = nullptr) {
        ThreadFactories f;
        f.report = [this] {
            return std::make_unique<FakeThread>(journal, running, "CThreadReport");
        };
        f.dispatcher = [this](CThreadBase* report, const CheckTable& table) {
            dispatcherGotReport = report != nullptr && report->Name() == "CThreadReport";
            dispatcherTable = &table;
            return std::make_unique<FakeThread>(journal, running, "CThreadDispatcher");
        };
        auto pool = [this](const char* kind, std::shared_ptr<Gate> stuck = nullptr) {
            return [this, kind, stuck](CThreadBase* owner, int index) {
                char name[64];
                snprintf(name, sizeof name, "CThreadCheck%s%03d", kind, index);
                ownerIsDispatcher &= owner && owner->Name() == "CThreadDispatcher";
                return std::make_unique<FakeThread>(journal, running, name, stuck);
            };
        };
        f.checks[size_t(CheckPool::VBScript)] = pool("VBScript");
        f.checks[size_t(CheckPool::IcmpPing)] = pool("IpIcmp");
        f.checks[size_t(CheckPool::Http)] = pool("Http", stuckHttp);
        return f;
    }
    uint32_t Events(uint32_t id) {
        uint32_t n = 0;
        for (auto& r : events.Records())
            n += r.id == id;
        return n;
    }

    test::TempDir dir{"wdlsvc"};
    FastClock clock;
    test::ScopedClock scoped{clock};
    std::atomic<int> running{0}; // threads past their start hook
    RecordingEventLog events;
    QuietNotifier notifier;
    Journal journal;
    bool dispatcherGotReport = false;
    const CheckTable* dispatcherTable = nullptr;
    bool ownerIsDispatcher = true;
};

TEST_F(ServiceProcessTest, StartsStopsAndTearsDownInOrder) {
    CServiceProcess service(Threads());
    ServiceRun run(service);
    ASSERT_TRUE(test::waitUntil([&] { return Events(kEventStarted) == 1; }, 20s));
    EXPECT_EQ(service.Status().CurrentState(), kServiceRunning);

    std::vector<std::string> pools;
    for (const char* k : {"VBScript", "IpIcmp", "Http"}) {
        int size = k[0] == 'V' ? 8 : k[0] == 'I' ? 4 : 1;
        for (int i = 0; i < size; i++) {
            char name[64];
            snprintf(name, sizeof name, "CThreadCheck%s%03d", k, i);
            pools.push_back(name);
        }
    }
    // Report thread first, the dispatcher created before the checks but
    // started after them, every check created and started in table order.
    std::vector<std::string> expected{"create CThreadReport", "start CThreadReport",
                                      "create CThreadDispatcher"};
    for (auto& p : pools) {
        expected.push_back("create " + p);
        expected.push_back("start " + p);
    }
    expected.push_back("start CThreadDispatcher");
    EXPECT_EQ(journal.Entries(), expected);
    EXPECT_TRUE(dispatcherGotReport);
    EXPECT_TRUE(ownerIsDispatcher);
    ASSERT_NE(dispatcherTable, nullptr);
    EXPECT_EQ(dispatcherTable->size(), pools.size());

    service.RequestStop();
    service.RequestStop(); // a second request changes nothing
    EXPECT_EQ(run.Join(), 0);
    EXPECT_EQ(service.Status().CurrentState(), kServiceStopped);

    std::vector<std::string> stops{"CThreadDispatcher"};
    stops.insert(stops.end(), pools.begin(), pools.end());
    stops.push_back("CThreadReport");
    auto stopped = journal.With("stop ");
    stopped.resize(stops.size()); // the destructors stop once more
    EXPECT_EQ(stopped, stops);
    std::vector<std::string> destroyed = pools;
    destroyed.push_back("CThreadDispatcher");
    destroyed.push_back("CThreadReport");
    EXPECT_EQ(journal.With("destroy "), destroyed);
    EXPECT_EQ(Events(kEventShutdownWaitEnded), 1u);
}

TEST_F(ServiceProcessTest, AStuckThreadEndsTheWaitTenToTwelveSecondsAfterTheRequest) {
    auto gate = std::make_shared<Gate>();
    CServiceProcess service(Threads(gate));
    ServiceRun run(service);
    ASSERT_TRUE(test::waitUntil([&] { return Events(kEventStarted) == 1; }, 20s));
    // Every thread past its start delay, the stuck one in its work: from here
    // on only the wait loop moves the clock.
    ASSERT_TRUE(test::waitUntil([&] { return running == 15 && gate->reached; }, 20s));
    uint64_t requested = clock.tickMs();
    service.RequestStop();
    ASSERT_TRUE(test::waitUntil([&] { return Events(kEventShutdownWaitEnded) == 1; }, 20s));
    uint64_t ended = 0;
    for (auto& r : events.Records())
        if (r.id == kEventShutdownWaitEnded) ended = r.tick;
    // The first poll after the request notes the time; the wait ends on the
    // first poll more than 9000 ms after that one. Polls are 2000 ms apart.
    EXPECT_GE(ended - requested, 10000u);
    EXPECT_LE(ended - requested, 12000u);
    EXPECT_EQ(run.Join(), 0); // the stuck thread costs its end wait, then is left running
    EXPECT_EQ(service.Status().CurrentState(), kServiceStopped);
    gate->Open();
}

TEST_F(ServiceProcessTest, AReportThreadThatNeverRunsStopsTheStart) {
    ThreadFactories f = Threads();
    class NeverRuns : public CThreadBase {
      public:
        NeverRuns() : CThreadBase("CThreadReport", kThreadInterval) {}
        int Start() override { return 1; } // claims success, never runs
    };
    f.report = [] { return std::make_unique<NeverRuns>(); };
    CServiceProcess service(f);
    uint64_t begin = clock.tickMs();
    EXPECT_EQ(service.Main(), 1);
    EXPECT_GE(clock.tickMs() - begin, kReportWaitMs);
    ASSERT_EQ(Events(kEventNoReportThread), 1u);
    EXPECT_NE(events.Records().back().text.find("not running after 5000 ms"), std::string::npos);
    EXPECT_EQ(service.Status().CurrentState(), kServiceStopped);
    EXPECT_TRUE(journal.Entries().empty()); // no dispatcher, no checks
}

} // namespace
} // namespace wdl
