// The socket check thread on a real thread with the component's real
// objects: what it answers when they cannot be made, that it tries again
// at the next request, and a dialogue with a scripted peer on loopback.
#include "automation/class_registry.h"
#include "automation/hresult.h"
#include "config/monitor_types.h"
#include "service/checks/check_pool.h"
#include "service/checks/thread_check_socket.h"
#include "socket/socket_object.h"
#include "tests/support/check_thread_fixture.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wdl {
namespace {

using namespace std::chrono_literals;
using automation::DispatchPtr;
using automation::HRESULT;

std::unique_ptr<ConfigNode> Pop3Item(int32_t id, int port) {
    auto n = std::make_unique<ConfigNode>(id);
    n->Type = MonitorPop3;
    ApplyTypeDefaults(*n, MonitorPop3, "/nonexistent");
    n->ParamServer = "127.0.0.1";
    n->Param[0] = std::to_string(port);
    return n;
}

// A factory that refuses one class for its first `failures` calls, and
// remembers what it made.
struct FlakyFactory {
    std::string refusedClsid;
    int failures = 0;
    std::mutex lock;
    std::vector<std::weak_ptr<automation::IDispatch>> made;

    CThreadCheckIpSocket::ObjectFactory Get() {
        return [this](const std::string& clsid, DispatchPtr& out) -> HRESULT {
            std::lock_guard<std::mutex> g(lock);
            if (clsid == refusedClsid && failures > 0) {
                --failures;
                return automation::REGDB_E_CLASSNOTREG;
            }
            HRESULT hr = automation::CreateObject(clsid, out);
            made.push_back(out);
            return hr;
        };
    }
    size_t Alive() {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        for (auto& w : made)
            n += !w.expired();
        return n;
    }
};

TEST(SocketCheckThread, FailedCreationIsReportedThenRetried) {
    test::StoreRoot root;
    test::MockClock clock; // the dialogue's waits pass at once
    test::ScopedClock useClock(clock);
    struct Case {
        const char* clsid;
        const char* text;
    } cases[] = {
        {tethra::Socket::kClsid,
         "Unable to initialize libtethra.so:SOCKET, error: Class not registered"},
        {"{A7AB45E1-6E07-499C-8DD6-D4CE0BE44B1D}",
         "Unable to initialize libtethra.so:RSH, error: Class not registered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::Collector owner;
        FlakyFactory factory;
        factory.refusedClsid = c.clsid;
        // The start hook and the first request both fail.
        factory.failures = 2;
        CThreadCheckIpSocket thread(&owner, 0, factory.Get());
        ASSERT_EQ(thread.Start(), 1);
        ASSERT_TRUE(test::waitUntil([&] { return thread.IsInitialised(); }, 10s));
        EXPECT_EQ(factory.Alive(), 0u) << "a half-made pair is released";

        ConfigNode back = test::RoundTrip(thread, owner, Pop3Item(1, 1));
        EXPECT_EQ(back.run.outcomeCode, StatusUnknown);
        EXPECT_EQ(back.run.outcomeText, c.text);

        // The next request makes the objects and runs the check.
        test::LoopbackPeer peer([](int fd) { test::LoopbackPeer::Write(fd, "+OK ready\r\n"); });
        back = test::RoundTrip(thread, owner, Pop3Item(2, peer.port()));
        EXPECT_EQ(back.run.outcomeCode, StatusSuccess);
        EXPECT_EQ(back.run.outcomeText, "Server available, response string matched successfully");
        EXPECT_EQ(factory.Alive(), 2u);

        thread.Stop();
        EXPECT_TRUE(thread.EndThread(10000));
        EXPECT_EQ(factory.Alive(), 0u) << "the stop hook releases both";
    }
}

TEST(SocketCheckThread, BuiltForThePoolAndTakesEverySocketType) {
    test::StoreRoot root;
    test::MockClock clock;
    test::ScopedClock useClock(clock);
    test::Collector owner;
    auto thread = MakeCheckThread(CheckPool::Socket, 3, &owner);
    ASSERT_NE(dynamic_cast<CThreadCheckIpSocket*>(thread.get()), nullptr);
    EXPECT_EQ(thread->Name(), "CThreadCheckIpSocket003");
    ASSERT_EQ(thread->Start(), 1);
    // A refused port for each TCP type; the Ftp item keeps the port it names.
    const int port = test::freePort();
    struct Case {
        int32_t type;
        std::string server;
        std::string text;
    } cases[] = {
        {MonitorTcpIp, "127.0.0.1", "Unable to connect to host 127.0.0.1:"},
        {MonitorSmtp, "127.0.0.1", "Unable to connect to host 127.0.0.1:"},
        {MonitorFtp, "127.0.0.1:" + std::to_string(port), "Unable to connect to host 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        auto item = std::make_unique<ConfigNode>(7);
        item->Type = c.type;
        item->ParamServer = c.server;
        item->Param[0] = std::to_string(port);
        item->ParamByteCodes = "01";
        item->Param[2] = "x";
        ConfigNode back = test::RoundTrip(*thread, owner, std::move(item));
        EXPECT_EQ(back.run.outcomeCode, StatusError) << c.type;
        EXPECT_EQ(back.run.outcomeText, c.text + std::to_string(port)) << c.type;
    }
    thread->Stop();
    EXPECT_TRUE(thread->EndThread(10000));
}

} // namespace
} // namespace wdl
