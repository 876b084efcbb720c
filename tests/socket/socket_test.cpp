/*
 * Tests the Socket object end to end over loopback TCP, with LoopbackPeer or a raw listener acting
 * as the server on its own thread. The tests drive the object through Connect, SendString and
 * ReceiveString, or through the byte buffer (PutByte, SendBytes, ReceiveBytes, GetByte). They then
 * check the outcome through LastError and ConnectionState, because these calls report errors there
 * instead of failing. In these tests ConnectionState reads 1 when disconnected, 2 while listening
 * and 3 when connected. The last test reaches the same object through the automation class
 * registry, by name and by dispatch ID.
 */
#include "automation/class_registry.h"
#include "loopback_peer.h"
#include "socket/socket_object.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

using namespace wdl::tethra;
using wdl::test::LoopbackPeer;

namespace {

// Telnet command and option codes, used to write the server side of a negotiation byte by byte.
constexpr int IAC = 255, SB = 250, SE = 240, DO = 253, WILL = 251, TTYPE = 24;

// Builds a byte string from integers so that bytes such as 255 or 0 can be written inline; each
// int is narrowed to char.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

// Collects text until it contains `want` or the time is up.
std::string ReceiveUntil(Socket& s, const std::string& want, int ms = 5000) {
    // A single ReceiveString may return only part of what the peer sent, so callers loop until the
    // wanted text shows up or the deadline passes; on timeout the partial text is returned and the
    // assertion shows it.
    std::string all;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (all.find(want) == std::string::npos && std::chrono::steady_clock::now() < end)
        all += s.ReceiveString();
    return all;
}

} // namespace

TEST(Socket, ConnectFailuresLeaveItDisconnectedWithTheWinsockCode) {
    int closedPort = wdl::test::freePort();
    // Three failures, each of which must leave the object disconnected: a name that cannot
    // resolve, a local port that nothing listens on, and an empty host, which is reported as error
    // 1 rather than as a lookup failure.
    struct Case {
        const char* host;
        int port;
        int32_t error;
    } cases[] = {
        {"no-such-host.invalid", 80, 11001},
        {"127.0.0.1", closedPort, 10061},
        {"", 80, 1},
    };
    for (const Case& c : cases) {
        Socket s;
        s.Connect(c.host, c.port);
        EXPECT_EQ(s.LastError(), c.error) << c.host;
        EXPECT_EQ(s.ConnectionState(), 1) << c.host;
    }
    // A null host gives the same error 1 as an empty one.
    Socket s;
    s.Connect(nullptr, 80);
    EXPECT_EQ(s.LastError(), 1);
}

TEST(Socket, ConnectsToIpv6Addresses) {
    // A listener on ::1 only: an IPv4 attempt could not reach it.
    int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // With IPV6_V6ONLY set, the listener takes no IPv4-mapped connections, so a successful Connect
    // proves that the IPv6 path was used.
    int only = 1;
    ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    // The bind fails on machines without IPv6 loopback, so the test skips there instead of
    // failing.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(listener);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_EQ(::listen(listener, 2), 0);
    // Port 0 was bound, so the kernel chose the port; getsockname reads it back.
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin6_port);
    // A bare and a bracketed literal must both connect; each accepted connection is closed before
    // the next attempt.
    for (const char* host : {"::1", "[::1]"}) {
        Socket s;
        s.Connect(host, port);
        EXPECT_EQ(s.LastError(), 0) << host;
        EXPECT_EQ(s.ConnectionState(), 3) << host;
        int peer = ::accept(listener, nullptr, nullptr);
        EXPECT_GE(peer, 0);
        if (peer >= 0) ::close(peer);
    }
    ::close(listener);
    // Refused on IPv6 is refused, as on IPv4.
    Socket s;
    // Once the listener is closed the port refuses connections, which gives 10061, the same code
    // as the IPv4 case.
    s.Connect("::1", port);
    EXPECT_EQ(s.LastError(), 10061);
}

TEST(Socket, SendStringAppendsALineEndEvenAfterOne) {
    std::string got;
    {
        // The peer captures what it reads, and the block scope makes the peer and the Socket
        // finish before got is compared.
        LoopbackPeer peer([&](int fd) { got = LoopbackPeer::Read(fd, 11); });
        Socket s;
        s.Connect("localhost", peer.port());
        ASSERT_EQ(s.LastError(), 0);
        EXPECT_EQ(s.ConnectionState(), 3);
        s.SendString("HELO\r\n", 1);
        s.SendString("x", 0);
        EXPECT_EQ(s.LastError(), 0);
    }
    // Trace: "HELO\r\n" sent with flag 1 gets a second "\r\n" appended even though it already ends
    // in one, and "x" with flag 0 goes out bare, so the peer sees 9 bytes.
    EXPECT_EQ(got, "HELO\r\n\r\nx");
}

TEST(Socket, SendStringLimitsAndMissingText) {
    // The peer reads up to 1 MiB so that the large sends below do not block on a full socket
    // buffer.
    LoopbackPeer peer([](int fd) { LoopbackPeer::Read(fd, 1 << 20, 2000); });
    Socket s;
    s.Connect("127.0.0.1", peer.port());
    s.SendString(nullptr, 0);
    EXPECT_EQ(s.LastError(), 1);
    // Sending 16383 characters is rejected with error 5.
    s.SendString(std::string(16383, 'a').c_str(), 0); // no room left for a line end
    EXPECT_EQ(s.LastError(), 5);
    // 16382 characters plus the two-byte line end fill exactly 16384 bytes, and that is accepted.
    s.SendString(std::string(16382, 'a').c_str(), 1);
    EXPECT_EQ(s.LastError(), 0);
}

TEST(Socket, SilentServerGivesEmptyTextAndNoError) {
    // The peer connects but sends nothing, so one receive comes back empty and the connection
    // stays open with no error.
    LoopbackPeer peer([](int fd) { LoopbackPeer::Read(fd, 1, 2000); });
    Socket s;
    s.Connect("127.0.0.1", peer.port());
    EXPECT_EQ(s.ReceiveString(), "");
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.HasData(), 0);
    EXPECT_EQ(s.ConnectionState(), 3);
}

TEST(Socket, TelnetServerGetsTerminalTypeAnswers) {
    std::string first, second;
    {
        LoopbackPeer peer([&](int fd) {
            // The peer asks the client to send its terminal type and then blocks until the
            // three-byte answer arrives.
            LoopbackPeer::Write(fd, "Welcome" + B({IAC, DO, TTYPE}));
            first = LoopbackPeer::Read(fd, 3);
            // A terminal-type SEND subnegotiation followed by a clear-screen escape: once the
            // filter is in ANSI mode the escape sequence is removed, so only the prompt remains.
            LoopbackPeer::Write(fd, B({IAC, SB, TTYPE, 1, IAC, SE}) + "\x1b[2Jlogin: ");
            second = LoopbackPeer::Read(fd, 10);
        });
        Socket s;
        s.Connect("127.0.0.1", peer.port());
        std::string text = ReceiveUntil(s, "Welcome");
        EXPECT_EQ(text, "Welcome");
        // The prompt follows only once the peer has read the answer.
        EXPECT_EQ(ReceiveUntil(s, "login: "), "login: ");
    }
    EXPECT_EQ(first, B({IAC, WILL, TTYPE}));
    // The answer is an IS subnegotiation (0) that carries the name "ANSI".
    EXPECT_EQ(second, B({IAC, SB, TTYPE, 0}) + "ANSI" + B({IAC, SE}));
}

TEST(Socket, RawProtocolStopsTextAtZeroByte) {
    LoopbackPeer peer([](int fd) {
        // The zero byte comes before the negotiation bytes, so whatever follows it is not part of
        // the text expected here.
        LoopbackPeer::Write(fd, std::string("abc\0def", 7) + B({IAC, DO, TTYPE}));
        LoopbackPeer::Read(fd, 1, 2000);
    });
    Socket s;
    // Protocol 0 is set before Connect; the default read back through dispatch is 2.
    s.SetProtocol(0);
    s.Connect("127.0.0.1", peer.port());
    // Only "abc" is expected: the text ends at the zero byte.
    EXPECT_EQ(ReceiveUntil(s, "abc"), "abc");
}

TEST(Socket, BytesRoundTripAndTheirLimits) {
    std::string got;
    {
        LoopbackPeer peer([&](int fd) {
            got = LoopbackPeer::Read(fd, 3);
            LoopbackPeer::Write(fd, B({0, 200, 255}));
            LoopbackPeer::Read(fd, 1, 2000);
        });
        Socket s;
        // SendBytes with an empty buffer and no connection reports error 6.
        s.SendBytes();
        EXPECT_EQ(s.LastError(), 6);
        s.Connect("127.0.0.1", peer.port());
        // 0x1FF and -1 both reach the peer as 255 (see got below), so only a single byte of each
        // value is sent.
        for (int b : {1, 0x1FF, -1})
            s.PutByte(int16_t(b));
        s.SendBytes();
        EXPECT_EQ(s.LastError(), 0);
        int32_t n = 0;
        // ReceiveBytes can return 0 before the peer's write arrives, so it is retried up to 500
        // times.
        for (int i = 0; i < 500 && n == 0; ++i)
            n = s.ReceiveBytes();
        ASSERT_EQ(n, 3);
        EXPECT_EQ(s.GetByte(), 0);
        EXPECT_EQ(s.GetByte(), 200);
        EXPECT_EQ(s.GetByte(), 255);
        EXPECT_EQ(s.LastError(), 0);
        // Reading past the three received bytes returns 0 and sets error 6, which tells it apart
        // from a real zero byte.
        EXPECT_EQ(s.GetByte(), 0);
        EXPECT_EQ(s.LastError(), 6);
    }
    EXPECT_EQ(got, B({1, 255, 255}));

    Socket full;
    // The byte buffer holds 16384 bytes; the 16385th PutByte is refused with error 5.
    for (int i = 0; i < 16384; ++i)
        full.PutByte(7);
    EXPECT_EQ(full.LastError(), 0);
    full.PutByte(7);
    EXPECT_EQ(full.LastError(), 5);
}

// With no connection, every transfer call reports 10038 and returns empty text or zero bytes.
TEST(Socket, WithoutConnectionTransfersGiveInvalidSocket) {
    Socket s;
    s.SendString("x", 0);
    EXPECT_EQ(s.LastError(), 10038);
    EXPECT_EQ(s.ReceiveString(), "");
    EXPECT_EQ(s.LastError(), 10038);
    EXPECT_EQ(s.ReceiveBytes(), 0);
    EXPECT_EQ(s.LastError(), 10038);
}

TEST(Socket, FloodingServerCannotOverflowOrHoldTheCaller) {
    std::atomic<bool> done{false};
    LoopbackPeer peer([&](int fd) {
        std::string chunk(4096, 'z');
        // Each chunk ends with DO NAWS, so the client keeps answering while the server never stops
        // writing.
        chunk += B({IAC, DO, 31}); // endless negotiation mixed in
        while (!done) {
            if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
        }
    });
    Socket s;
    s.Connect("127.0.0.1", peer.port());
    for (int i = 0; i < 20; ++i) {
        std::string text = s.ReceiveString();
        // Each receive call must return at most the 16384-byte buffer limit, however much is
        // waiting.
        EXPECT_LE(text.size(), 16384u);
        EXPECT_LE(s.ReceiveBytes(), 16384);
    }
    done = true;
    // done stops the peer's loop, and Disconnect closes the socket so that any blocked send in the
    // peer fails and the peer thread can end.
    s.Disconnect();
    EXPECT_EQ(s.ConnectionState(), 1);
}

TEST(Socket, AReceiveEndsWhileBytesKeepArriving) {
    // A byte every 5 ms: each call returns what came within its slice and
    // leaves the rest for the next call, which continues where it stopped.
    std::atomic<bool> done{false};
    LoopbackPeer peer([&](int fd) {
        for (int i = 0; !done && i < 2000; ++i) {
            char c = char('a' + i % 26);
            if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
            wdl::test::sleepMs(5);
        }
    });
    Socket s;
    // Raw mode, so every letter the peer sends is text, with no Telnet bytes to filter.
    s.SetProtocol(0);
    s.Connect("127.0.0.1", peer.port());
    ASSERT_EQ(s.LastError(), 0);
    std::string all;
    for (int call = 0; call < 3; ++call) {
        const auto start = std::chrono::steady_clock::now();
        std::string text = s.ReceiveString();
        // A hang bound: without the slice one call read for about 90 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(s.LastError(), 0);
        all += text;
    }
    done = true;
    ASSERT_FALSE(all.empty());
    // Each byte must be the alphabetical successor of the one before it (z wraps to a), so a byte
    // dropped between two calls shows up as a break in the sequence.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i], char('a' + (all[i - 1] - 'a' + 1) % 26)) << "byte " << i << " lost";
    s.Disconnect();
}

TEST(Socket, ListenerAcceptsOneConnection) {
    Socket s;
    // Stopping when not listening reports error 8.
    s.StopListening();
    EXPECT_EQ(s.LastError(), 8);
    // Port 0 lets the system pick the port, which ListeningPort then reports.
    s.StartListening(0);
    ASSERT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.ConnectionState(), 2);
    // Starting a second time while already listening reports error 7.
    s.StartListening(0);
    EXPECT_EQ(s.LastError(), 7);

    int port = s.ListeningPort();
    ASSERT_GT(port, 0);
    Socket client;
    client.Connect("127.0.0.1", port);
    ASSERT_EQ(client.LastError(), 0);
    ASSERT_TRUE(
        wdl::test::waitUntil([&] { return s.ConnectionState() == 3; }, std::chrono::seconds(10)));
    client.SendString("ping", 1);
    // The client sent flag 1, so "ping" arrives with "\r\n" appended.
    EXPECT_EQ(ReceiveUntil(s, "\n"), "ping\r\n");
    s.SendString("pong", 0);
    EXPECT_EQ(ReceiveUntil(client, "pong"), "pong");
}

TEST(Socket, StopListeningEndsAListenerThatNeverGetsAConnection) {
    Socket s;
    s.StartListening(0);
    int port = s.ListeningPort();
    ASSERT_GT(port, 0);
    s.StopListening();
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.ConnectionState(), 1);
    // After StopListening nothing must accept on the old port.
    EXPECT_FALSE(wdl::test::waitForPort(port, std::chrono::milliseconds(200)));
    // The object is usable again: a second listener starts and is dropped
    // with the object.
    s.StartListening(0);
    EXPECT_EQ(s.LastError(), 0);
}

TEST(Socket, ReachableByProgIdWithItsDispatchMembers) {
    using namespace wdl::automation;
    DispatchPtr obj;
    ASSERT_EQ(CreateObject("Orvanta.Socket", obj), S_OK);
    // The versioned name and the class ID resolve to the same kind of object as the plain name.
    for (const char* name : {"Orvanta.Socket.1", "{d0518a3c-b9f5-4484-9253-5b3e25b7b77d}"}) {
        DispatchPtr other;
        EXPECT_EQ(CreateObject(name, other), S_OK) << name;
    }
    struct Member {
        const char* name;
        DISPID id;
    } members[] = {{"Version", 1},         {"LastError", 3},    {"ConnectionState", 4},
                   {"Connect", 5},         {"Disconnect", 6},   {"StartListening", 7},
                   {"StopListening", 8},   {"HasData", 9},      {"ReceiveString", 0xa},
                   {"Sleep", 0xb},         {"SendString", 0xc}, {"Protocol", 0xe},
                   {"PutByte", 0x10},      {"GetByte", 0x11},   {"SendBytes", 0x12},
                   {"ReceiveBytes", 0x13}, {"Build", 0x14}};
    for (const Member& m : members) {
        DISPID id = -1;
        // The dispatch IDs are fixed; IDs 2, 0xd and 0xf are not in this table.
        EXPECT_EQ(obj->GetIDsOfNames(m.name, id), S_OK) << m.name;
        EXPECT_EQ(id, m.id) << m.name;
    }
    std::vector<Variant> none;
    Variant r;
    ASSERT_EQ(InvokeByName(*obj, "Version", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.str(), "2.1");
    ASSERT_EQ(InvokeByName(*obj, "Build", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.str(), "1000");
    ASSERT_EQ(InvokeByName(*obj, "Protocol", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.integer(), 2);

    // A missing host is reported through LastError, never as a failure.
    std::vector<Variant> args{Variant::Null(), Variant(int32_t(80))};
    // Connect with a Null host still returns S_OK through dispatch; the error shows up only in
    // LastError (1).
    EXPECT_EQ(InvokeByName(*obj, "Connect", DISPATCH_METHOD, args, nullptr), S_OK);
    ASSERT_EQ(InvokeByName(*obj, "LastError", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.integer(), 1);
    std::vector<Variant> out{Variant()};
    // GetByte delivers its byte through the by-reference argument: with an empty buffer it writes
    // 0 there and sets error 6.
    EXPECT_EQ(InvokeByName(*obj, "GetByte", DISPATCH_METHOD, out, &r), S_OK);
    EXPECT_EQ(out[0].integer(), 0);
    ASSERT_EQ(InvokeByName(*obj, "LastError", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.integer(), 6);
}
