#include "automation/class_registry.h"
#include "loopback_peer.h"
#include "socket/rsh_object.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace wdl::tethra;
using wdl::test::LoopbackPeer;

namespace {

// The client binds reserved ports; only root may.
#define REQUIRE_RESERVED_PORTS()                                                                   \
    if (!wdl::test::isRoot()) GTEST_SKIP() << "binding ports below 1024 needs root"

// Reads the request: port, user, user, command, each closed by a zero byte.
std::vector<std::string> ReadRequest(int fd) {
    // Reads one byte at a time so that nothing past the fourth zero byte is consumed. For example,
    // "1022\0alice\0alice\0ls\0" yields {"1022","alice","alice","ls"}. It stops early with fewer
    // parts if the peer closes or a read times out, and an unterminated tail is dropped.
    std::vector<std::string> parts;
    std::string current;
    while (parts.size() < 4) {
        std::string b = LoopbackPeer::Read(fd, 1);
        if (b.empty()) break;
        if (b[0] == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current += b;
        }
    }
    return parts;
}

// Opens the error stream back to the client's named port on 127.0.0.1. It returns -1, with the
// socket closed, when the connect fails.
int ConnectBack(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Counts this process's threads as the entries of /proc/self/task, skipping "." and "..".
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// The lookup gives the peer's port only for service "shell" over "tcp", and -1 for anything else.
void PointAt(RSh& rsh, int port) {
    rsh.Engine().SetServiceLookup([port](const std::string& service, const std::string& proto) {
        return service == "shell" && proto == "tcp" ? port : -1;
    });
    rsh.SetHost("127.0.0.1");
}

} // namespace

// When the lookup fails, the reason goes into StdErr as text, StdOut stays empty and LastError
// stays 0.
TEST(RSh, FailuresBeforeTheConnectionGiveTheirTexts) {
    RSh rsh;
    rsh.Engine().SetServiceLookup([](const std::string&, const std::string&) { return -1; });
    rsh.SetHost("127.0.0.1");
    rsh.SetCommand("true");
    rsh.Run();
    EXPECT_EQ(rsh.StdErr(), "cannot determine port number for the rsh client");
    EXPECT_EQ(rsh.StdOut(), "");
    EXPECT_EQ(rsh.LastError(), 0);

    // The lookup still fails here, yet the host error is reported, so an unresolvable host is
    // caught before the port lookup.
    rsh.SetHost("no-such-host.invalid");
    rsh.Run();
    EXPECT_EQ(rsh.StdErr(),
              "Invalid host name (Socket Error: Authoritative Answer Host is not found)");
}

TEST(RSh, RefusedConnectionText) {
    REQUIRE_RESERVED_PORTS();
    RSh rsh;
    // The port from freePort is expected to have no listener, so the connect is refused.
    PointAt(rsh, wdl::test::freePort());
    rsh.SetCommand("true");
    rsh.Run();
    EXPECT_EQ(rsh.StdErr(),
              "Unable to connect to remote computer (Socket Error: The connection attempt was "
              "refused)");
    EXPECT_EQ(rsh.LastError(), 0);
}

TEST(RSh, SendsTheRequestAndJoinsOutputPieces) {
    REQUIRE_RESERVED_PORTS();
    std::vector<std::string> request;
    std::string stderrText;
    std::mutex stderrMutex;
    {
        // The script sends a zero status byte, then "oops" on the error stream, then output in
        // three pieces 30 ms apart, which the client must join.
        LoopbackPeer peer([&](int fd) {
            request = ReadRequest(fd);
            int err = request.empty() ? -1 : ConnectBack(std::stoi(request[0]));
            LoopbackPeer::Write(fd, std::string(1, '\0'));
            LoopbackPeer::Write(err, "oops\n");
            for (const char* piece : {"one ", "two ", "three"}) {
                wdl::test::sleepMs(30);
                LoopbackPeer::Write(fd, piece);
            }
            ::close(err);
        });
        // The peer sits in an inner scope so its destructor joins the script thread before request
        // is read below.
        RSh rsh;
        PointAt(rsh, peer.port());
        rsh.Engine().SetErrorSink([&](const std::string& text) {
            std::lock_guard<std::mutex> lock(stderrMutex);
            stderrText += text;
        });
        rsh.SetUserName("alice");
        rsh.SetCommand("ls -l /tmp");
        rsh.Run();
        EXPECT_EQ(rsh.StdOut(), "one two three");
        EXPECT_EQ(rsh.StdErr(), "");
    }
    ASSERT_EQ(request.size(), 4u);
    int port = std::stoi(request[0]);
    // The error port the client announces must be a reserved port from 513 to 1023.
    EXPECT_GE(port, 513);
    EXPECT_LE(port, 1023);
    // The one user name fills both user fields of the request.
    EXPECT_EQ(request[1], "alice");
    EXPECT_EQ(request[2], "alice");
    EXPECT_EQ(request[3], "ls -l /tmp");
    // Error-stream text goes to the error sink with a "STDERR: " prefix and never into StdErr.
    EXPECT_EQ(stderrText, "STDERR: oops\n");
}

// A non-zero first byte is kept in StdOut together with the server's message. After a zero byte
// and a flood of output, StdOut keeps exactly 16384 bytes and drops the rest.
TEST(RSh, StatusByteAndOutputCapacity) {
    REQUIRE_RESERVED_PORTS();
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
        bool flood; // keeps sending until the client goes
    } cases[] = {
        {"rejection shows status and message",
         "\x01"
         "Permission denied.\n",
         "\x01"
         "Permission denied.\n",
         false},
        {"output beyond the capacity is dropped", std::string(1, '\0') + std::string(20000, 'x'),
         std::string(16384, 'x'), true},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer([&](int fd) {
            ReadRequest(fd);
            LoopbackPeer::Write(fd, c.reply);
            const std::string more(4096, 'y');
            // MSG_NOSIGNAL turns a write to the closed client into a failed send rather than
            // SIGPIPE, which ends the flood.
            while (c.flood && ::send(fd, more.data(), more.size(), MSG_NOSIGNAL) > 0) {
            }
        });
        RSh rsh;
        PointAt(rsh, peer.port());
        rsh.SetCommand("x");
        rsh.Run();
        EXPECT_EQ(rsh.StdOut(), c.expected) << c.name;
        EXPECT_EQ(rsh.StdErr(), "") << c.name;
    }
}

TEST(RSh, TimeOutCountsAtLeastAHundredMilliseconds) {
    REQUIRE_RESERVED_PORTS();
    // Gaps of 10 ms are within the smallest time-out, so nothing is lost
    // even when a script asks for 1 ms.
    LoopbackPeer peer([&](int fd) {
        ReadRequest(fd);
        LoopbackPeer::Write(fd, std::string(1, '\0'));
        for (const char* piece : {"a", "b", "c"}) {
            wdl::test::sleepMs(10);
            LoopbackPeer::Write(fd, piece);
        }
        // Holds the connection open until the client closes or a second passes. The client's end
        // therefore comes from its own time-out, about 100 ms after "c", and not from the peer
        // closing.
        LoopbackPeer::Read(fd, 1, 1000);
    });
    RSh rsh;
    PointAt(rsh, peer.port());
    rsh.SetScriptTimeOut(1);
    rsh.SetCommand("x");
    rsh.Run();
    EXPECT_EQ(rsh.StdOut(), "abc");
}

TEST(RSh, RunLimitEndsAnEndlessSenderWithItsOutputKept) {
    REQUIRE_RESERVED_PORTS();
    // A byte within every script time-out would keep the run reading until
    // the output is full; the run limit ends it as if the server closed.
    std::atomic<bool> done{false};
    LoopbackPeer peer([&](int fd) {
        ReadRequest(fd);
        LoopbackPeer::Write(fd, std::string(1, '\0'));
        while (!done && ::send(fd, "r", 1, MSG_NOSIGNAL) == 1)
            wdl::test::sleepMs(50);
    });
    RSh rsh;
    PointAt(rsh, peer.port());
    rsh.SetScriptTimeOut(500);
    // Bytes arrive every 50 ms, inside the 500 ms script time-out, so only the 1000 ms run limit
    // ends the read.
    rsh.SetRunTimeLimit(1000);
    rsh.SetCommand("x");
    const auto start = std::chrono::steady_clock::now();
    rsh.Run();
    const auto took = std::chrono::steady_clock::now() - start;
    // Set only after Run returns, so the peer's send loop stops and its destructor can join.
    done = true;
    EXPECT_EQ(rsh.StdErr(), "");
    EXPECT_FALSE(rsh.StdOut().empty());
    EXPECT_EQ(rsh.StdOut().find_first_not_of('r'), std::string::npos) << rsh.StdOut();
    EXPECT_LT(took, std::chrono::seconds(10)); // a hang bound
}

TEST(RSh, ErrorStreamThreadEndsWhenTheServerNeverConnects) {
    REQUIRE_RESERVED_PORTS();
    int before = ThreadCount();
    for (int run = 0; run < 3; ++run) {
        LoopbackPeer peer([&](int fd) {
            ReadRequest(fd);
            // The server never connects to the error port. Each run must still end after the 200
            // ms time-out and leave no error-stream thread behind.
            LoopbackPeer::Write(fd, std::string("\0done", 5));
        });
        RSh rsh;
        PointAt(rsh, peer.port());
        rsh.SetScriptTimeOut(200);
        rsh.SetCommand("x");
        rsh.Run();
        EXPECT_EQ(rsh.StdOut(), "done");
    }
    // The peers' own threads are joined by now; only the run could leak.
    EXPECT_EQ(ThreadCount(), before);
}

// The default user is the current account. A nullptr leaves UserName or Host unchanged, an empty
// UserName returns to the account, and Host is cut to 260 characters. Clear empties Host and
// Command and restores the 4000 ms time-out.
TEST(RSh, PropertiesKeepTheirLimitsAndDefaults) {
    RSh rsh;
    const std::string me = RSh::CurrentAccountName();
    ASSERT_FALSE(me.empty());
    EXPECT_EQ(rsh.UserName(), me);
    EXPECT_EQ(rsh.ScriptTimeOut(), 4000);
    rsh.SetUserName("bob");
    EXPECT_EQ(rsh.UserName(), "bob");
    rsh.SetUserName(nullptr);
    EXPECT_EQ(rsh.UserName(), "bob");
    rsh.SetUserName("");
    EXPECT_EQ(rsh.UserName(), me);
    rsh.SetHost(std::string(300, 'h').c_str());
    EXPECT_EQ(rsh.Host().size(), 260u);
    rsh.SetHost(nullptr);
    EXPECT_EQ(rsh.Host().size(), 260u);
    rsh.SetCommand("uptime");
    rsh.SetScriptTimeOut(10);
    rsh.Clear();
    EXPECT_EQ(rsh.Host(), "");
    EXPECT_EQ(rsh.Command(), "");
    EXPECT_EQ(rsh.ScriptTimeOut(), 4000);

    using namespace wdl::automation;
    // The class is creatable by its ProgID, by the versioned ProgID and by its CLSID string, and
    // each member name maps to a fixed dispatch id.
    DispatchPtr obj;
    ASSERT_EQ(CreateObject("Orvanta.RSh", obj), S_OK);
    for (const char* name : {"Orvanta.RSh.1", "{A7AB45E1-6E07-499C-8DD6-D4CE0BE44B1D}"}) {
        DispatchPtr other;
        EXPECT_EQ(CreateObject(name, other), S_OK) << name;
    }
    struct Member {
        const char* name;
        DISPID id;
    } members[] = {{"Clear", 1},     {"Host", 2},     {"Command", 3},  {"Run", 4},
                   {"StdOut", 5},    {"StdErr", 6},   {"UserName", 7}, {"ScriptTimeOut", 8},
                   {"LastError", 9}, {"Version", 0xb}};
    for (const Member& m : members) {
        DISPID id = -1;
        EXPECT_EQ(obj->GetIDsOfNames(m.name, id), S_OK) << m.name;
        EXPECT_EQ(id, m.id) << m.name;
    }
    // An empty UserName put through dispatch behaves like SetUserName(""), so the account name
    // comes back.
    std::vector<Variant> put{Variant("")};
    ASSERT_EQ(InvokeByName(*obj, "UserName", DISPATCH_PROPERTYPUT, put, nullptr), S_OK);
    std::vector<Variant> none;
    Variant r;
    ASSERT_EQ(InvokeByName(*obj, "UserName", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.str(), me);
    ASSERT_EQ(InvokeByName(*obj, "Version", DISPATCH_PROPERTYGET, none, &r), S_OK);
    EXPECT_EQ(r.str(), "2.1");
}
