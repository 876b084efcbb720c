// The echo request on the wire and the reply loop, driven through a scripted
// socket and the test clock.
#include "service/checks/check_icmp.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <deque>
#include <optional>
#include <vector>

namespace wdl {
namespace {

TEST(IcmpPacket, ChecksumMatchesTheRfcExample) {
    const uint8_t words[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    auto sum = InternetChecksum(words, sizeof words);
    EXPECT_EQ(sum[0], 0x22);
    EXPECT_EQ(sum[1], 0x0D);
    // An odd tail counts as the high byte of a last word.
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    auto oddSum = InternetChecksum(odd, sizeof odd);
    EXPECT_EQ(oddSum[0], uint8_t(~0x04));
    EXPECT_EQ(oddSum[1], uint8_t(~0x02));
}

TEST(IcmpPacket, EchoRequestLayout) {
    // Computed by hand: identifier 2345 (node 12345), tick 0x89ABCDEF.
    const uint8_t expected[kEchoRequestSize] = {
        0x08, 0x00, 0x8F, 0xFC, 0x29, 0x09, 0x01, 0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x2A, 0x2A, 0x2A,
        0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A,
        0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A};
    auto packet = BuildEchoRequest(EchoIdentifier(12345), 0x89ABCDEF);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.end()),
              std::vector<uint8_t>(expected, expected + kEchoRequestSize));
    // A correct checksum makes the sum over the whole packet vanish.
    auto check = InternetChecksum(packet.data(), packet.size());
    EXPECT_EQ(check[0], 0);
    EXPECT_EQ(check[1], 0);
}

TEST(IcmpPacket, IdentifierAndTimeoutParsing) {
    EXPECT_EQ(EchoIdentifier(7), 7);
    EXPECT_EQ(EchoIdentifier(10000), 0);
    EXPECT_EQ(EchoIdentifier(29999), 9999);
    struct {
        const char* text;
        long value;
    } cases[] = {{"1000", 1000}, {"", 0},   {"abc", 0},
                 {"250ms", 250}, {"-5", 0}, {"99999999999999", 2147483647}};
    for (auto& c : cases)
        EXPECT_EQ(ParseReplyTimeout(c.text), c.value) << c.text;
}

// A datagram as a raw socket delivers it: a 20-byte IPv4 header, then ICMP.
std::vector<uint8_t> Datagram(uint8_t type, uint16_t identifier, size_t size = 84) {
    std::vector<uint8_t> d(size, 0x2A);
    d[0] = 0x45;
    d[9] = 1; // ICMP
    if (size > 20) d[20] = type;
    if (size > 21) d[21] = 0;
    if (size > 25) {
        d[24] = uint8_t(identifier & 0xFF);
        d[25] = uint8_t(identifier >> 8);
    }
    return d;
}

// Plays a script: each wait either delivers a datagram after some
// milliseconds or stays silent for the whole round. Time moves on the test
// clock; after the script every round is silent.
class ScriptedSocket : public IcmpSocket {
  public:
    struct Step {
        uint32_t afterMs;
        std::optional<std::vector<uint8_t>> datagram; // none: a silent round
    };

    explicit ScriptedSocket(test::MockClock& clock) : clock_(clock) {}
    bool IsOpen() const override { return open; }
    long SendTo(uint32_t address, const uint8_t* data, size_t length) override {
        sent.emplace_back(data, data + length);
        sentTo = address;
        return sendError;
    }
    int WaitReadable(uint32_t timeoutMs) override {
        ++rounds;
        if (script.empty()) {
            clock_.advanceMs(timeoutMs);
            return 0;
        }
        Step step = script.front();
        script.pop_front();
        if (!step.datagram) {
            clock_.advanceMs(timeoutMs);
            return 0;
        }
        clock_.advanceMs(step.afterMs);
        pending = *step.datagram;
        return 1;
    }
    long Receive(uint8_t* buffer, size_t capacity) override {
        size_t n = std::min(capacity, pending.size());
        std::copy(pending.begin(), pending.begin() + n, buffer);
        return long(n);
    }
    void Close() override { open = false; }

    bool open = true;
    long sendError = 0;
    std::deque<Step> script;
    std::vector<std::vector<uint8_t>> sent;
    uint32_t sentTo = 0;
    std::vector<uint8_t> pending;
    int rounds = 0;

  private:
    test::MockClock& clock_;
};

constexpr int32_t kNode = 20007; // identifier 7
constexpr uint16_t kOwnId = 7;

TEST(IcmpPing, SendsOneRequestToTheResolvedAddress) {
    test::MockClock clock(1700000000, 5000);
    test::ScopedClock use(clock);
    ScriptedSocket sock(clock);
    sock.script.push_back({2, Datagram(0, kOwnId)});
    CheckOutcome out;
    uint32_t sendTick = 0;
    RunIcmpPing(sock, kNode, "127.0.0.1", "1000", out, &sendTick);
    ASSERT_EQ(sock.sent.size(), 1u);
    auto expected = BuildEchoRequest(kOwnId, 5000);
    EXPECT_EQ(sock.sent[0], std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(sock.sentTo, htonl(0x7F000001));
    EXPECT_EQ(sendTick, 5000u);
    EXPECT_EQ(out.code, 1);
}

struct ReplyCase {
    const char* name;
    const char* timeout; // Param1
    std::vector<ScriptedSocket::Step> script;
    int32_t code;
    const char* text;
    int rounds;
};

TEST(IcmpPing, ReplyLoop) {
    const ReplyCase cases[] = {
        {"fast reply reads as under ten",
         "1000",
         {{3, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: < 10 msec",
         1},
        {"fourteen is still under ten",
         "1000",
         {{14, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: < 10 msec",
         1},
        {"fifteen reads as it is",
         "1000",
         {{15, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: 15 msec",
         1},
        {"foreign identifier is skipped",
         "1000",
         {{5, Datagram(0, kOwnId + 1)}, {40, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: 45 msec",
         2},
        {"only foreign replies time out",
         "1000",
         {{5, Datagram(0, kOwnId + 1)}, {5, Datagram(0, 9)}},
         2,
         "Request from 127.0.0.9 timed out",
         4},
        {"our own echo request is not a reply",
         "1000",
         {{1, Datagram(8, kOwnId)}, {2, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: < 10 msec",
         2},
        {"short datagram is ignored",
         "1000",
         {{1, Datagram(0, kOwnId, 27)}, {20, Datagram(0, kOwnId, 28)}},
         1,
         "Reply from 127.0.0.9: 21 msec",
         2},
        {"reply in a round after the deadline is late",
         "1500",
         {{0, std::nullopt}, {0, std::nullopt}, {10, Datagram(0, kOwnId)}},
         2,
         "Request from 127.0.0.9 timed out",
         3},
        {"reply before the deadline in a long wait",
         "2500",
         {{0, std::nullopt}, {0, std::nullopt}, {700, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: 2700 msec",
         3},
        {"no reply at all", "1000", {}, 2, "Request from 127.0.0.9 timed out", 3},
        {"zero timeout: first round counts",
         "0",
         {{30, Datagram(0, kOwnId)}},
         1,
         "Reply from 127.0.0.9: 30 msec",
         1},
        {"zero timeout: second round is late",
         "0",
         {{30, Datagram(0, 99)}, {30, Datagram(0, kOwnId)}},
         2,
         "Request from 127.0.0.9 timed out",
         2},
        {"empty timeout is zero", "", {}, 2, "Request from 127.0.0.9 timed out", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::MockClock clock(1700000000, 100000);
        test::ScopedClock use(clock);
        ScriptedSocket sock(clock);
        sock.script.assign(c.script.begin(), c.script.end());
        CheckOutcome out;
        uint32_t sendTick = 0;
        // A dotted address needs no lookup.
        RunIcmpPing(sock, kNode, "127.0.0.9", c.timeout, out, &sendTick);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(sock.rounds, c.rounds);
    }
}

TEST(IcmpPing, SocketFailures) {
    test::MockClock clock;
    test::ScopedClock use(clock);
    {
        ScriptedSocket sock(clock);
        sock.open = false;
        CheckOutcome out;
        RunIcmpPing(sock, kNode, "127.0.0.1", "1000", out, nullptr);
        EXPECT_EQ(out.code, 0);
        EXPECT_EQ(out.text, "Unable to initialize socket");
        EXPECT_TRUE(sock.sent.empty());
    }
    {
        ScriptedSocket sock(clock);
        sock.sendError = 10051;
        CheckOutcome out;
        uint32_t sendTick = 77;
        RunIcmpPing(sock, kNode, "127.0.0.1", "1000", out, &sendTick);
        EXPECT_EQ(out.code, 2);
        EXPECT_EQ(out.text, "Computer 127.0.0.1 is down (ICMP ping failed, ERROR 10051)");
        EXPECT_EQ(sendTick, 77u);
        EXPECT_EQ(sock.rounds, 0);
    }
}

} // namespace
} // namespace wdl
