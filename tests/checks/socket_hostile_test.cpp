// Peers no real server would be: garbage, a reset in the middle, a reply
// that trickles in, a slow-loris sender. The item runs as the check thread
// runs it, with the component's real Socket on loopback.
#include "config/monitor_types.h"
#include "service/checks/check_socket.h"
#include "service/checks/socket_item.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace wdl {
namespace {

using test::LoopbackPeer;

CheckOutcome ExpectPlusOk(int port) {
    NodeConfig item;
    item.Type = MonitorPop3;
    item.ParamServer = "127.0.0.1";
    item.Param[0] = std::to_string(port);
    item.ParamByteCodes = "01";
    item.Param[2] = "+OK";
    tethra::Socket socket;
    tethra::RSh rsh;
    CheckOutcome outcome;
    RunSocketItem(socket, rsh, item, outcome);
    EXPECT_EQ(socket.ConnectionState(), 1) << "the dialogue always ends disconnected";
    return outcome;
}

// Holds the connection until the client goes.
void WaitForClose(int fd) {
    LoopbackPeer::Read(fd, 1, 20000);
}

TEST(HostilePeers, GarbageAndResetsAreErrors) {
    // Waits pass at once; the socket still reads what really arrived.
    struct Case {
        const char* name;
        std::function<void(int)> script;
        uint64_t maxWaitedMs; // by the dialogue's clock
    } cases[] = {
        {"binary with stray IAC and NUL bytes",
         [](int fd) {
             // No "+OK" survives the Telnet filter: the bytes between the
             // letters are data, not negotiation.
             static const char bytes[] = "\0+O\xff\xff\0K\xff\x01\xfe\x1b[2J\x80+o k\r\n";
             LoopbackPeer::Write(fd, std::string(bytes, sizeof bytes - 1));
             WaitForClose(fd);
         },
         8000},
        {"reset in the middle",
         [](int fd) {
             LoopbackPeer::Write(fd, "-ERR wait");
             test::sleepMs(50);
             linger hard{1, 0};
             ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
         },
         // Far fewer than 30 rounds: the failed read ends the dialogue.
         3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MockClock clock;
        test::ScopedClock use(clock);
        const uint64_t start = clock.tickMs();
        LoopbackPeer peer(c.script);
        CheckOutcome outcome = ExpectPlusOk(peer.port());
        EXPECT_EQ(outcome.code, StatusError);
        EXPECT_EQ(outcome.text, kSocketNotMatchedText);
        EXPECT_LE(clock.tickMs() - start, c.maxWaitedMs);
    }
}

TEST(HostilePeers, ReplyTricklingInIsJoined) {
    LoopbackPeer peer([](int fd) {
        for (const char* piece : {"+", "O", "K"}) {
            LoopbackPeer::Write(fd, piece);
            test::sleepMs(300);
        }
        WaitForClose(fd);
    });
    CheckOutcome outcome = ExpectPlusOk(peer.port());
    EXPECT_EQ(outcome.code, StatusSuccess);
    EXPECT_EQ(outcome.text, kSocketMatchedText);
}

TEST(HostilePeers, SlowLorisCannotHoldTheThread) {
    // A byte every 5 ms never ends a read; each round reads for about
    // 250 ms, so the dialogue ends after its 30 rounds.
    std::atomic<bool> done{false};
    LoopbackPeer peer([&](int fd) {
        while (!done && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1)
            test::sleepMs(5);
    });
    const auto start = std::chrono::steady_clock::now();
    CheckOutcome outcome = ExpectPlusOk(peer.port());
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    EXPECT_EQ(outcome.code, StatusError);
    EXPECT_EQ(outcome.text, kSocketNotMatchedText);
    EXPECT_LT(took, std::chrono::seconds(20)); // a hang bound
}

} // namespace
} // namespace wdl
