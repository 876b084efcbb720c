// The check-thread base and the ICMP kind on real threads: the guard steps
// in their order, the hand-back to the owner, the reservation, the pool
// table and its creation.
#include "config/monitor_types.h"
#include "service/checks/check_icmp.h"
#include "service/checks/check_pool.h"
#include "service/checks/thread_check.h"
#include "service/checks/thread_check_icmp.h"
#include "service/checks/thread_check_vbscript.h"
#include "tests/support/check_thread_fixture.h"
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

using test::Collector;
using test::Item;
using test::RoundTrip;
using test::StoreRoot;

using namespace std::chrono_literals;

// Answers every echo request at once with the matching reply, and counts
// what was sent. Used from the check thread only; the counters are read by
// the test after the hand-back.
class EchoingSocket : public IcmpSocket {
  public:
    // Held through a shared_ptr, so the test can still read the count after the thread has taken
    // the socket the factory makes. The mutex orders the thread's write before the test's read.
    struct Log {
        std::mutex lock;
        int sent = 0;
    };
    EchoingSocket(std::shared_ptr<Log> log, bool open) : log_(std::move(log)), open_(open) {}
    bool IsOpen() const override { return open_; }
    // Builds the reply at once: a 20-byte IPv4 header (0x45 is version 4 with a five-word header),
    // then the packet as sent. Only byte 20, the ICMP type, is changed to 0, so the identifier,
    // sequence and payload come back as the check wrote them.
    long SendTo(const NetAddress& to, const uint8_t* data, size_t length) override {
        std::lock_guard<std::mutex> g(log_->lock);
        peer_ = to;
        log_->sent++;
        reply_.assign(20, 0);
        reply_[0] = 0x45;
        reply_.insert(reply_.end(), data, data + length);
        reply_[20] = 0; // echo reply
        return 0;
    }
    // Readable only while a reply is pending, so any wait after Receive reports nothing to read.
    int WaitReadable(int, uint32_t) override { return reply_.empty() ? 0 : 1; }
    // Gives the reply out once, cut to capacity. It names the last destination as the sender, so
    // the reply seems to come from the pinged host.
    long Receive(int, uint8_t* buffer, size_t capacity, NetAddress* from) override {
        *from = peer_;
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
    NetAddress peer_;
};

// A check thread whose start hook fails to make it ready.
class NeverReady : public CThreadCheck {
  public:
    explicit NeverReady(CThreadBase* owner) : CThreadCheck(owner, CheckPool::IcmpPing, 0) {}
    ~NeverReady() override { EndThread(); }

  protected:
    // The non-zero return is the failing start, so the thread never becomes initialised.
    int OnStart() override { return 1; }
};

// Each case gets its own owner, thread and packet log. The on-hold case with a closed socket shows
// the hold is applied before the socket is needed. Code 9 with "untouched" marks cases where the
// thread gives the record back without writing an outcome.
TEST(CheckThread, GuardStepsInOrder) {
    StoreRoot root;
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    struct Case {
        const char* name;
        CheckPool kind;
        bool socketOpen;
        int32_t type;
        int32_t onHold;
        int32_t code;
        const char* text;
        int packets;
    } cases[] = {
        {"ping", CheckPool::IcmpPing, true, MonitorIcmpPing, 0, StatusSuccess,
         "Reply from 127.0.0.1: < 10 msec", 1},
        {"type not accepted", CheckPool::IcmpPing, true, MonitorHttp, 0, 9, "untouched", 0},
        {"folder not accepted", CheckPool::IcmpPing, true, MonitorFolder, 0, 9, "untouched", 0},
        {"on hold", CheckPool::IcmpPing, true, MonitorIcmpPing, 1, StatusOnHold, "On Hold", 0},
        {"on hold wins over a missing socket", CheckPool::IcmpPing, false, MonitorIcmpPing, 1,
         StatusOnHold, "On Hold", 0},
        {"no raw socket", CheckPool::IcmpPing, false, MonitorIcmpPing, 0, StatusUnknown,
         "Unable to initialize socket", 0},
        {"socket kind runs its dialogue (nothing listens on port 1000)", CheckPool::Socket, true,
         MonitorTcpIp, 0, StatusError, "Unable to connect to host 127.0.0.1:1000", 0},
        // The test programs' directory holds no plug-ins.
        {"http kind without its plug-in", CheckPool::Http, true, MonitorHttp, 0, StatusUnknown,
         "Internal Error: Unable to load libwdlhttp.so. Probably, libcurl is missing.", 0},
        {"other kind refuses ping", CheckPool::Win32, true, MonitorIcmpPing, 0, 9, "untouched", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collector owner;
        auto log = std::make_shared<EchoingSocket::Log>();
        std::unique_ptr<CThreadCheck> thread;
        // Only the ping kind gets the echoing socket. Other kinds come from MakeCheckThread and
        // never touch the log, so they expect zero packets.
        if (c.kind == CheckPool::IcmpPing)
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
        // On success, the first four bytes of checkScratch hold the send tick. It is compared with
        // the mock clock read after the hand-back, so nothing may move the clock in between.
        if (c.code == StatusSuccess) {
            uint32_t sendTick;
            std::memcpy(&sendTick, back.run.checkScratch.data(), sizeof sendTick);
            EXPECT_EQ(sendTick, uint32_t(clock.tickMs()));
        }
        // The thread is told to stop, then waited on for up to 10000. Once ended, it must report
        // itself no longer initialised.
        thread->Stop();
        EXPECT_TRUE(thread->EndThread(10000));
        EXPECT_FALSE(thread->IsInitialised());
    }
}

// Record 12 is on hold and one type is refused, yet both get the initialisation error. That
// failure is answered ahead of the hold and type guards.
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

TEST(CheckThread, WithoutAStoreThePostIsRefused) {
    // No installation root: the thread could hand nothing back, so it refuses
    // the record and the caller releases the reservation (the dispatcher's
    // path for a failed post).
    const char* old = getenv("WDL_REGISTRY");
    std::string saved = old ? old : "";
    test::TempDir dir;
    setenv("WDL_REGISTRY", (dir / "missing.ini").c_str(), 1);
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    Collector owner;
    CThreadCheck thread(&owner, CheckPool::Socket, 0);
    EXPECT_EQ(thread.Store(), nullptr);
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return thread.IsInitialised(); }, 10s));
    // A post must follow a reservation. After the refused post, the caller clears it and the
    // thread can be reserved again.
    ASSERT_TRUE(thread.Reserve());
    EXPECT_EQ(thread.PostWork(Item(5, MonitorTcpIp)), -1);
    thread.ClearReserved();
    EXPECT_TRUE(thread.Reserve());
    thread.ClearReserved();
    // Gives a stray hand-back time to arrive before the count is checked.
    test::sleepMs(100);
    EXPECT_EQ(owner.Count(), 0u);
    thread.Stop();
    EXPECT_TRUE(thread.EndThread(10000));
    if (old)
        setenv("WDL_REGISTRY", saved.c_str(), 1);
    else
        unsetenv("WDL_REGISTRY");
}

// Names run through the pools in table order: eight VbScript (0-7), eight Win32 (8-15), one
// OracleDb (16), one MsDb (17), four IcmpPing (18-21) and four Socket (22-25), so Http starts at
// 26. Each name ends in a three-digit index within its pool.
TEST(CheckPool, TableNamesAndAcceptSets) {
    std::vector<std::string> names;
    for (const CheckPoolInfo& pool : kCheckPools)
        for (int i = 0; i < pool.size; ++i)
            names.push_back(CheckThreadName(pool.pool, i));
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
    // Indexed by int(row.kind), so this string must follow the CheckPool order. Each case lists
    // every kind that accepts the type, and an empty string means no kind does, as for 0, 1, 101
    // and -10.
    const char letters[] = "VWOMISH"; // in CheckPool order
    for (const auto& c : cases) {
        std::string got;
        for (const auto& row : CheckKindTable())
            if (KindAccepts(row.kind, c.type)) got += letters[int(row.kind)];
        EXPECT_EQ(got, c.kinds) << "type " << c.type;
    }
}

TEST(CheckPool, RegisteredPoolsAndTheLowestFreeThread) {
    StoreRoot root;
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    Collector owner;
    // The table as the service builds it: every pool from its registered
    // factory, in pool order.
    CheckTable table;
    for (const CheckPoolInfo& pool : kCheckPools) {
        // Factories are indexed by pool value. A pool with no registered factory fails here,
        // naming the pool.
        const auto& make = RegisteredThreads().checks[size_t(pool.pool)];
        ASSERT_TRUE(make) << pool.name;
        for (int i = 0; i < pool.size; ++i)
            table.push_back(make(&owner, i));
    }
    ASSERT_EQ(table.size(), kCheckThreadCount);
    // Before start nothing is initialised, so nothing can be chosen.
    EXPECT_EQ(ReserveCheckThread(table, MonitorIcmpPing), nullptr);
    for (auto& t : table)
        ASSERT_EQ(t->Start(), 1);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (auto& t : table)
                if (!t->IsInitialised()) return false;
            return true;
        },
        20s));
    // Each thread's own name must match the one derived from its kind and index in the table.
    for (size_t i = 0; i < table.size(); ++i) {
        auto* check = dynamic_cast<CThreadCheck*>(table[i].get());
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->Name(), CheckThreadName(check->Kind(), check->Index()));
    }
    EXPECT_EQ(table[18]->Name(), "CThreadCheckIpIcmp000");
    EXPECT_EQ(table[26]->Name(), "CThreadCheckIpHttp000");

    // The four ping threads are taken lowest first; a fifth request finds none.
    std::vector<CThreadCheck*> taken;
    // ReserveCheckThread hands out the lowest-indexed free, initialised thread whose kind accepts
    // the type, so the four pings take 18 to 21. Folder and ODBC find no accepting kind, HTTP
    // lands on 26, MS SQL on 17, and rsh on the first socket thread, 22.
    for (int i = 0; i < 4; ++i)
        taken.push_back(ReserveCheckThread(table, MonitorIcmpPing));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(taken[i], table[18 + i].get());
    EXPECT_EQ(ReserveCheckThread(table, MonitorIcmpPing), nullptr);
    EXPECT_EQ(ReserveCheckThread(table, MonitorFolder), nullptr);
    EXPECT_EQ(ReserveCheckThread(table, MonitorHttp), table[26].get());
    EXPECT_EQ(ReserveCheckThread(table, MonitorMsSql), table[17].get());
    EXPECT_EQ(ReserveCheckThread(table, MonitorOdbc), nullptr);
    EXPECT_EQ(ReserveCheckThread(table, MonitorRsh), table[22].get());

    // A hand-back frees its thread for the next request.
    ASSERT_EQ(taken[1]->PostWork(Item(77, MonitorVbScript)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return owner.Count() == 1; }, 20s));
    EXPECT_TRUE(test::waitUntil([&] { return !taken[1]->IsReserved(); }, 10s));
    EXPECT_EQ(owner.Take(0).run.outcomeText, "untouched"); // not a ping: refused
    EXPECT_EQ(ReserveCheckThread(table, MonitorIcmpPing), table[19].get());
    // The first VbScript thread is free. Its run fails while loading the script host and reports
    // kVbLoadFailedText.
    CThreadCheck* vbs = ReserveCheckThread(table, MonitorVbScript);
    ASSERT_EQ(vbs, table[0].get());
    ASSERT_EQ(vbs->PostWork(Item(78, MonitorVbScript)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return owner.Count() == 2; }, 20s));
    // The test program's directory holds no copy of the script host.
    EXPECT_EQ(owner.Take(1).run.outcomeText, kVbLoadFailedText);

    // Every thread is told to stop before any is waited on. Each must then end within 10000 and
    // report itself uninitialised.
    for (auto& t : table)
        t->Stop();
    for (auto& t : table)
        EXPECT_TRUE(t->EndThread(10000));
    for (auto& t : table)
        EXPECT_FALSE(t->IsInitialised());
}

// Runs only as root, with the thread's own raw socket, and expects the loopback reply text.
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
