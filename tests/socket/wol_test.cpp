/*
 * Tests the WOL object: how ParseMac reads MAC addresses, the layout of the magic packet, and what
 * WakeUp actually sends. The sending test runs WakeUp inside a private network namespace and swaps
 * in a recording clock through ScopedClock, so the datagrams and the pauses between them can be
 * observed without waiting and without broadcasting on the host. The last test reaches the object
 * by name and class ID through the automation registry.
 */
#include "automation/class_registry.h"
#include "socket/wol_object.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

using namespace wdl::tethra;

TEST(WOL, MacAddressForms) {
    const WOL::Mac expected{0x00, 0x1A, 0x2b, 0xC3, 0xd4, 0xFF};
    for (const char* text :
         {"00-1A-2B-C3-D4-FF", "00:1a:2b:c3:d4:ff", "00 1A 2b C3 d4 FF", "00-1A:2B C3-D4:FF"}) {
        auto mac = WOL::ParseMac(text);
        ASSERT_TRUE(mac.has_value()) << text;
        EXPECT_EQ(*mac, expected) << text;
    }
    // Never a well-formed address here: that would broadcast on this machine.
    for (const char* text :
         {"001A2BC3D4FF", "00-1A-2B-C3-D4", "00-1A-2B-C3-D4-FF-", "", "00-1A-2B-C3-D4-F"}) {
        EXPECT_FALSE(WOL::ParseMac(text).has_value()) << text;
        WOL wol;
        wol.WakeUp(text);
        EXPECT_EQ(wol.LastError(), 1) << text;
    }
    WOL wol;
    // A null address leaves LastError at 0, unlike the malformed strings above.
    wol.WakeUp(nullptr);
    EXPECT_EQ(wol.LastError(), 0);
}

TEST(WOL, MagicPacketLayout) {
    const WOL::Mac mac{1, 2, 3, 4, 5, 6};
    auto packet = WOL::MagicPacket(mac);
    // 6 bytes of 0xFF followed by 16 copies of the 6-byte address make 6 + 96 = 102 bytes.
    ASSERT_EQ(packet.size(), 102u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(packet[i], 0xFF);
    for (size_t i = 6; i < 102; ++i)
        EXPECT_EQ(packet[i], mac[(i - 6) % 6]) << i;
}

namespace {

// Records the pauses between sends instead of waiting them out.
class RecordingClock : public wdl::test::MockClock {
  public:
    // Declared const to match the base, so the record is mutable; the mutex guards it because
    // WakeUp runs on another thread from the one that reads sleeps().
    void sleepMs(uint32_t ms) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        sleeps_.push_back(ms);
    }
    std::vector<uint32_t> sleeps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<uint32_t> sleeps_;
};

} // namespace

// The broadcast goes out only inside a network namespace of its own: the
// thread that sends it enters a fresh one whose loopback carries the default
// route, so the datagrams come back to a receiver there and nowhere else.
TEST(WOL, FiveDatagramsInsideAPrivateNetwork) {
    if (!wdl::test::isRoot()) GTEST_SKIP() << "creating a network namespace needs root";
    RecordingClock clock;
    wdl::test::ScopedClock scoped(clock);

    std::vector<std::string> datagrams;
    int32_t lastError = -1;
    std::string failure;
    std::thread inside([&] {
        // Network namespaces belong to the thread: this one alone moves.
        if (unshare(CLONE_NEWNET) != 0) {
            failure = "unshare failed";
            return;
        }
        // In the new namespace loopback is down and there are no routes; sending the default route
        // to lo makes the broadcast loop back to rx.
        if (std::system("ip link set lo up && ip route add default dev lo") != 0) {
            failure = "ip failed";
            return;
        }
        int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        // rx binds to the WOL port on any address before WakeUp sends, so no datagram is missed.
        a.sin_port = htons(WOL::kPort);
        if (::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            failure = "bind failed";
            ::close(rx);
            return;
        }
        WOL wol;
        wol.WakeUp("01-23-45-67-89-AB");
        lastError = wol.LastError();
        for (;;) {
            pollfd p{rx, POLLIN, 0};
            // The loop ends once 500 ms pass with nothing to read, which counts every datagram
            // that was sent without knowing the count in advance.
            if (::poll(&p, 1, 500) <= 0) break;
            char buf[512];
            ssize_t n = ::recv(rx, buf, sizeof buf, 0);
            if (n < 0) break;
            datagrams.emplace_back(buf, size_t(n));
        }
        ::close(rx);
    });
    // join comes before any assertion reads the shared results, since the thread writes them.
    inside.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(lastError, 0);
    auto packet = WOL::MagicPacket({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB});
    const std::string expected(packet.begin(), packet.end());
    ASSERT_EQ(datagrams.size(), 5u);
    for (const std::string& d : datagrams)
        EXPECT_EQ(d, expected);
    // Five sends, each with a 200 ms pause recorded instead of waited out.
    EXPECT_EQ(clock.sleeps(), std::vector<uint32_t>(5, 200));
}

TEST(WOL, ReachableByProgId) {
    using namespace wdl::automation;
    for (const char* name :
         {"Orvanta.WOL", "Orvanta.WOL.1", "{60AE99AD-6DF0-4ACE-A37D-D93320236DCF}"}) {
        DispatchPtr obj;
        ASSERT_EQ(CreateObject(name, obj), S_OK) << name;
        // An address without separators fails to parse, so each name can be exercised without
        // sending anything; the error is 1.
        std::vector<Variant> args{Variant("001122334455")};
        EXPECT_EQ(InvokeByName(*obj, "WakeUp", DISPATCH_METHOD, args, nullptr), S_OK);
        std::vector<Variant> none;
        Variant r;
        ASSERT_EQ(InvokeByName(*obj, "LastError", DISPATCH_PROPERTYGET, none, &r), S_OK);
        EXPECT_EQ(r.integer(), 1);
        DISPID id = 0;
        EXPECT_EQ(obj->GetIDsOfNames("Version", id), S_OK);
        EXPECT_EQ(id, 1);
        EXPECT_EQ(obj->GetIDsOfNames("WakeUp", id), S_OK);
        EXPECT_EQ(id, 4);
    }
}
