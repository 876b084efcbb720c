// The check-thread base and the ICMP kind on real threads: the guard steps
// in their order, the hand-back to the owner, the reservation, the pool
// table and its creation.
#include "config/monitor_types.h"
#include "service/checks/check_icmp.h"
#include "service/checks/check_pool.h"
#include "service/checks/thread_check.h"
#include "service/checks/thread_check_icmp.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;

// An installation root for the threads' own stores.
class StoreRoot {
  public:
    StoreRoot() {
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl"})
            std::system(("mkdir -p '" + dir_ / d + "'").c_str());
        std::string reg = dir_ / "registry.ini";
        test::writeFile(reg, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                             "RootDirectory=" +
                                 dir_.path() + "\r\n");
        const char* old = getenv("WDL_REGISTRY");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("WDL_REGISTRY", reg.c_str(), 1);
    }
    ~StoreRoot() {
        if (hadOld_)
            setenv("WDL_REGISTRY", old_.c_str(), 1);
        else
            unsetenv("WDL_REGISTRY");
    }

  private:
    test::TempDir dir_{"wdlchecks"};
    bool hadOld_ = false;
    std::string old_;
};

// Stands in for the dispatcher: keeps what the check threads hand back.
class Collector : public CThreadBase {
  public:
    Collector() : CThreadBase("CThreadDispatcher", kThreadInterval) {}
    int PostWork(std::unique_ptr<ConfigNode> item) override {
        std::lock_guard<std::mutex> g(lock_);
        got_.push_back(std::move(item));
        return 1;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock_);
        return got_.size();
    }
    ConfigNode Take(size_t i) {
        std::lock_guard<std::mutex> g(lock_);
        return *got_.at(i);
    }

  private:
    std::mutex lock_;
    std::vector<std::unique_ptr<ConfigNode>> got_;
};

// Answers every echo request at once with the matching reply, and counts
// what was sent. Used from the check thread only; the counters are read by
// the test after the hand-back.
class EchoingSocket : public IcmpSocket {
  public:
    struct Log {
        std::mutex lock;
        int sent = 0;
    };
    EchoingSocket(std::shared_ptr<Log> log, bool open) : log_(std::move(log)), open_(open) {}
    bool IsOpen() const override { return open_; }
    long SendTo(uint32_t, const uint8_t* data, size_t length) override {
        std::lock_guard<std::mutex> g(log_->lock);
        log_->sent++;
        reply_.assign(20, 0);
        reply_[0] = 0x45;
        reply_.insert(reply_.end(), data, data + length);
        reply_[20] = 0; // echo reply
        return 0;
    }
    int WaitReadable(uint32_t) override { return reply_.empty() ? 0 : 1; }
    long Receive(uint8_t* buffer, size_t capacity) override {
        size_t n = std::min(capacity, reply_.size());
        std::memcpy(buffer, reply_.data(), n);
        reply_.clear();
        return long(n);
    }
    void Close() override { open_ = false; }

  private:
    std::shared_ptr<Log> log_;
    bool open_;
    std::vector<uint8_t> reply_;
};

// A check thread whose start hook fails to make it ready.
class NeverReady : public CThreadCheck {
  public:
    explicit NeverReady(CThreadBase* owner) : CThreadCheck(owner, CheckKind::IpIcmp, 0) {}
    ~NeverReady() override { EndThread(); }

  protected:
    int OnStart() override { return 1; }
};

std::unique_ptr<ConfigNode> Item(int32_t id, int32_t type, int32_t onHold = 0) {
    auto n = std::make_unique<ConfigNode>(id);
    n->Type = type;
    n->OnHold = onHold;
    n->ParamServer = "127.0.0.1";
    n->Param[0] = "1000";
    // Left by nobody: shows whether a guard step touched the outcome.
    n->run.outcomeCode = 9;
    n->run.outcomeText = "untouched";
    return n;
}

// Posts one request to a started thread and waits for the hand-back.
ConfigNode RoundTrip(CThreadCheck& thread, Collector& owner, std::unique_ptr<ConfigNode> item) {
    size_t before = owner.Count();
    EXPECT_TRUE(test::waitUntil([&] { return thread.GetState() == kThreadRunning; }, 10s));
    EXPECT_TRUE(thread.Reserve());
    EXPECT_EQ(thread.PostWork(std::move(item)), 1);
    EXPECT_TRUE(
        test::waitUntil([&] { return owner.Count() > before && !thread.IsReserved(); }, 20s));
    return owner.Count() > before ? owner.Take(before) : ConfigNode();
}

TEST(CheckThread, GuardStepsInOrder) {
    StoreRoot root;
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    struct Case {
        const char* name;
        CheckKind kind;
        bool socketOpen;
        int32_t type;
        int32_t onHold;
        int32_t code;
        const char* text;
        int packets;
    } cases[] = {
        {"ping", CheckKind::IpIcmp, true, MonitorIcmpPing, 0, StatusSuccess,
         "Reply from 127.0.0.1: < 10 msec", 1},
        {"type not accepted", CheckKind::IpIcmp, true, MonitorHttp, 0, 9, "untouched", 0},
        {"folder not accepted", CheckKind::IpIcmp, true, MonitorFolder, 0, 9, "untouched", 0},
        {"on hold", CheckKind::IpIcmp, true, MonitorIcmpPing, 1, StatusOnHold, "On Hold", 0},
        {"on hold wins over a missing socket", CheckKind::IpIcmp, false, MonitorIcmpPing, 1,
         StatusOnHold, "On Hold", 0},
        {"no raw socket", CheckKind::IpIcmp, false, MonitorIcmpPing, 0, StatusUnknown,
         "Unable to initialize socket", 0},
        {"accepted without a check", CheckKind::IpSocket, true, MonitorTcpIp, 0, StatusUnknown,
         "INTERNAL ERROR: Check cannnot be handled by this thread", 0},
        {"http kind without a check", CheckKind::IpHttp, true, MonitorHttp, 0, StatusUnknown,
         "INTERNAL ERROR: Check cannnot be handled by this thread", 0},
        {"other kind refuses ping", CheckKind::Win32, true, MonitorIcmpPing, 0, 9, "untouched", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collector owner;
        auto log = std::make_shared<EchoingSocket::Log>();
        std::unique_ptr<CThreadCheck> thread;
        if (c.kind == CheckKind::IpIcmp)
            thread = std::make_unique<CThreadCheckIpIcmp>(
                &owner, 1, [&, log] { return std::make_unique<EchoingSocket>(log, c.socketOpen); });
        else
            thread = MakeCheckThread(c.kind, 2, &owner);
        ASSERT_EQ(thread->Start(), 1);
        ConfigNode back = RoundTrip(*thread, owner, Item(4711, c.type, c.onHold));
        EXPECT_EQ(back.id, 4711);
        EXPECT_EQ(back.run.outcomeCode, c.code);
        EXPECT_EQ(back.run.outcomeText, c.text);
        {
            std::lock_guard<std::mutex> g(log->lock);
            EXPECT_EQ(log->sent, c.packets);
        }
        if (c.code == StatusSuccess) {
            uint32_t sendTick;
            std::memcpy(&sendTick, back.run.checkScratch.data(), sizeof sendTick);
            EXPECT_EQ(sendTick, uint32_t(clock.tickMs()));
        }
        thread->Stop();
        EXPECT_TRUE(thread->EndThread(10000));
        EXPECT_FALSE(thread->IsInitialised());
    }
}

TEST(CheckThread, NotInitialisedAnswersEveryRequest) {
    StoreRoot root;
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    Collector owner;
    NeverReady thread(&owner);
    ASSERT_EQ(thread.Start(), 1);
    // Even a type the thread would refuse: the first guard comes first.
    for (int32_t type : {MonitorIcmpPing, MonitorHttp}) {
        ConfigNode back = RoundTrip(thread, owner, Item(12, type, 1));
        EXPECT_EQ(back.run.outcomeCode, StatusUnknown);
        EXPECT_EQ(back.run.outcomeText, "INTERNAL ERROR: Unable to initialize thread");
    }
    thread.Stop();
}

TEST(CheckThread, WithoutAStoreNothingIsHandedBack) {
    // No installation root: the thread gets no record, yet it is freed again.
    const char* old = getenv("WDL_REGISTRY");
    std::string saved = old ? old : "";
    test::TempDir dir;
    setenv("WDL_REGISTRY", (dir / "missing.ini").c_str(), 1);
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    Collector owner;
    CThreadCheck thread(&owner, CheckKind::IpSocket, 0);
    EXPECT_EQ(thread.Store(), nullptr);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return thread.IsInitialised(); }, 10s));
    ASSERT_TRUE(thread.Reserve());
    EXPECT_EQ(thread.PostWork(Item(5, MonitorTcpIp)), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !thread.IsReserved(); }, 10s));
    EXPECT_EQ(owner.Count(), 0u);
    thread.Stop();
    EXPECT_TRUE(thread.EndThread(10000));
    if (old)
        setenv("WDL_REGISTRY", saved.c_str(), 1);
    else
        unsetenv("WDL_REGISTRY");
}

TEST(CheckPool, TableNamesAndAcceptSets) {
    std::vector<std::string> names;
    for (const auto& row : CheckKindTable())
        for (int i = 0; i < row.count; ++i)
            names.push_back(CheckThreadName(row.kind, i));
    ASSERT_EQ(names.size(), kCheckThreadCount);
    EXPECT_EQ(names[0], "CThreadCheckVbScript000");
    EXPECT_EQ(names[7], "CThreadCheckVbScript007");
    EXPECT_EQ(names[8], "CThreadCheckWin32000");
    EXPECT_EQ(names[16], "CThreadCheckOracleDb000");
    EXPECT_EQ(names[17], "CThreadCheckMsDb000");
    EXPECT_EQ(names[18], "CThreadCheckIpIcmp000");
    EXPECT_EQ(names[21], "CThreadCheckIpIcmp003");
    EXPECT_EQ(names[22], "CThreadCheckIpSocket000");
    EXPECT_EQ(names[26], "CThreadCheckIpHttp000");

    struct {
        int32_t type;
        const char* kinds; // one letter per kind in table order: V W O M I S H
    } cases[] = {
        {100, "V"}, {20, "W"}, {50, "W"}, {60, "W"}, {90, "W"}, {112, "O"}, {110, "M"},
        {111, "M"}, {10, "I"}, {30, "S"}, {31, "S"}, {32, "S"}, {34, "S"},  {35, "S"},
        {33, "H"},  {0, ""},   {1, ""},   {101, ""}, {-10, ""},
    };
    const char letters[] = "VWOMISH";
    for (const auto& c : cases) {
        std::string got;
        for (const auto& row : CheckKindTable())
            if (KindAccepts(row.kind, c.type)) got += letters[int(row.kind)];
        EXPECT_EQ(got, c.kinds) << "type " << c.type;
    }
}

TEST(CheckPool, CreatesInOrderAndReservesTheLowestFreeThread) {
    StoreRoot root;
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    Collector owner;
    CheckThreadPool pool;
    std::vector<std::string> created;
    int pausedAfter = -1;
    auto log = std::make_shared<EchoingSocket::Log>();
    pool.CreateAndStart(
        &owner,
        [&](CheckKind kind, int index, CThreadBase* o) -> std::unique_ptr<CThreadCheck> {
            created.push_back(CheckThreadName(kind, index));
            if (kind == CheckKind::IpIcmp)
                return std::make_unique<CThreadCheckIpIcmp>(
                    o, index, [log] { return std::make_unique<EchoingSocket>(log, true); });
            return MakeCheckThread(kind, index, o);
        },
        [&](uint32_t ms) {
            EXPECT_EQ(ms, 2000u);
            pausedAfter = int(created.size());
        });
    ASSERT_EQ(created.size(), kCheckThreadCount);
    EXPECT_EQ(pausedAfter, 16);
    for (size_t i = 0; i < pool.size(); ++i) {
        ASSERT_NE(pool.at(i), nullptr);
        EXPECT_EQ(pool.at(i)->Name(), created[i]);
    }
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (size_t i = 0; i < pool.size(); ++i)
                if (!pool.at(i)->IsInitialised()) return false;
            return true;
        },
        20s));

    // The four ping threads are taken lowest first; a fifth request finds none.
    std::vector<CThreadCheck*> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(pool.ReserveFor(MonitorIcmpPing));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(taken[i], pool.at(18 + i));
    EXPECT_EQ(pool.ReserveFor(MonitorIcmpPing), nullptr);
    EXPECT_EQ(pool.ReserveFor(MonitorFolder), nullptr);
    EXPECT_EQ(pool.ReserveFor(MonitorHttp), pool.at(26));
    EXPECT_EQ(pool.ReserveFor(MonitorMsSql), pool.at(17));

    // A hand-back frees its thread for the next request.
    ASSERT_EQ(taken[1]->PostWork(Item(77, MonitorIcmpPing)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return owner.Count() == 1; }, 20s));
    EXPECT_TRUE(test::waitUntil([&] { return !taken[1]->IsReserved(); }, 10s));
    EXPECT_EQ(owner.Take(0).run.outcomeCode, StatusSuccess);
    EXPECT_EQ(pool.ReserveFor(MonitorIcmpPing), pool.at(19));

    pool.StopAll();
    EXPECT_TRUE(test::waitUntil([&] { return pool.AllStopped(); }, 20s));
    for (size_t i = 0; i < pool.size(); ++i)
        EXPECT_FALSE(pool.at(i)->IsInitialised());
    pool.DestroyAll();
    for (size_t i = 0; i < pool.size(); ++i)
        EXPECT_EQ(pool.at(i), nullptr);
}

TEST(CheckPool, RealPingThreadAnswersFromLoopback) {
    if (!test::isRoot()) GTEST_SKIP() << "raw ICMP sockets need root";
    StoreRoot root;
    Collector owner;
    CThreadCheckIpIcmp thread(&owner, 0);
    ASSERT_EQ(thread.Start(), 1);
    ConfigNode back = RoundTrip(thread, owner, Item(31337, MonitorIcmpPing));
    EXPECT_EQ(back.run.outcomeCode, StatusSuccess) << back.run.outcomeText;
    EXPECT_EQ(back.run.outcomeText.rfind("Reply from 127.0.0.1: ", 0), 0u);
    thread.Stop();
}

} // namespace
} // namespace wdl
