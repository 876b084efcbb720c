// The echo request on the wire and the reply loop, driven through a scripted
// socket and the test clock.
#include "service/checks/check_icmp.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace wdl {
namespace {

// Sums big-endian 16-bit words with end-around carry and returns the complement, high byte first.
// Here 0x0001+0xF203+0xF4F5+0xF6F7 is 0x2DDF0, folding the carry gives 0xDDF2, and its complement
// 0x220D comes back as 0x22, 0x0D.
TEST(IcmpPacket, ChecksumMatchesTheRfcExample) {
    const uint8_t words[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    auto sum = InternetChecksum(words, sizeof words);
    EXPECT_EQ(sum[0], 0x22);
    EXPECT_EQ(sum[1], 0x0D);
    // An odd tail counts as the high byte of a last word.
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    // The three bytes are summed as 0x0102+0x0300 = 0x0402, so each result byte is the complement
    // of one byte of that sum.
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
    // The whole packet is compared byte for byte first, then checked against its own checksum.
    auto packet = BuildEchoRequest(EchoIdentifier(12345), 0x89ABCDEF);
    EXPECT_EQ(std::vector<uint8_t>(packet.begin(), packet.end()),
              std::vector<uint8_t>(expected, expected + kEchoRequestSize));
    // A correct checksum makes the sum over the whole packet vanish.
    auto check = InternetChecksum(packet.data(), packet.size());
    EXPECT_EQ(check[0], 0);
    EXPECT_EQ(check[1], 0);
}

// EchoIdentifier keeps the node id modulo 10000 (12345 gives 2345, 29999 gives 9999).
// ParseReplyTimeout reads the leading digits, gives 0 for no digits or a negative, and stops at
// the int32 maximum. ReplyTimeoutMs then waits 1000 for anything below 1 and at most 10000;
// "250ms" parses and waits 250, while "10001" parses as written but waits 10000.
TEST(IcmpPacket, IdentifierAndTimeoutParsing) {
    EXPECT_EQ(EchoIdentifier(7), 7);
    EXPECT_EQ(EchoIdentifier(10000), 0);
    EXPECT_EQ(EchoIdentifier(29999), 9999);
    struct {
        const char* text;
        long parsed; // as written
        long waited; // what the check waits
    } cases[] = {{"1000", 1000, 1000},
                 {"", 0, 1000},
                 {"0", 0, 1000},
                 {"abc", 0, 1000},
                 {"250ms", 250, 250},
                 {"-5", 0, 1000},
                 {"1", 1, 1},
                 {"10000", 10000, 10000},
                 {"10001", 10001, 10000},
                 {"2147483647", 2147483647, 10000},
                 {"99999999999999", 2147483647, 10000}};
    for (auto& c : cases) {
        EXPECT_EQ(ParseReplyTimeout(c.text), c.parsed) << c.text;
        EXPECT_EQ(ReplyTimeoutMs(c.text), c.waited) << c.text;
    }
}

// A thousand calls in a row must give a thousand distinct values, which the reply loop's sequence
// filter relies on to tell one request from another.
TEST(IcmpPacket, SequenceNumbersDifferBetweenRequests) {
    std::set<uint16_t> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(NextEchoSequence());
    EXPECT_EQ(seen.size(), 1000u);
    // The sequence number goes where the layout puts it, little-endian.
    auto packet = BuildEchoRequest(1, 0, 0x1234);
    EXPECT_EQ(packet[6], 0x34);
    EXPECT_EQ(packet[7], 0x12);
    // The explicitly given sequence number is covered by the checksum too: summing the finished
    // packet gives zero in both bytes.
    auto sum = InternetChecksum(packet.data(), packet.size());
    EXPECT_EQ(sum[0] | sum[1], 0);
    // ICMPv6: type 128, checksum left to the kernel.
    auto v6 = BuildEchoRequest(1, 0, 0x1234, true);
    EXPECT_EQ(v6[0], 128);
    EXPECT_EQ(v6[2] | v6[3], 0);
}

// What a scripted round delivers, relative to the request the check sent:
// the reply is built from that request's identifier and sequence number and
// comes from the pinged address unless a field says otherwise.
struct Reply {
    // The type written into the reply's ICMP header. 0 is an echo reply, and for an IPv6 target
    // Build writes 129 in its place; 8 is an echo request, so such a reply looks like the check's
    // own request.
    uint8_t type = 0;
    // Added to the request's identifier (and seqDelta to its sequence number); any nonzero value
    // makes the reply belong to another request.
    int idDelta = 0;
    int seqDelta = 0;
    const char* from = nullptr; // null: the address pinged
    // The length of the whole datagram, IPv4 header included. The check accepts 28 bytes (a
    // 20-byte IPv4 header plus an 8-byte ICMP header) and ignores 27, as the short datagram case
    // shows.
    size_t size = 84;
};

// Reads the little-endian 16-bit value at offset at; Build uses it for the identifier at 4 and the
// sequence number at 6.
uint16_t Le16(const std::vector<uint8_t>& p, size_t at) {
    return uint16_t(p[at] | (p[at + 1] << 8));
}

// Plays a script: each wait either delivers a datagram after some
// milliseconds or stays silent for the whole round. Time moves on the test
// clock; after the script every round is silent.
class ScriptedSocket : public IcmpSocket {
  public:
    struct Step {
        uint32_t afterMs;
        std::optional<Reply> reply; // none: a silent round
    };

    explicit ScriptedSocket(test::MockClock& clock) : clock_(clock) {}
    bool IsOpen() const override { return open; }
    bool IsOpen(int family) const override { return family == AF_INET ? open : open6; }
    // Keeps every request and its target. The returned value is the send result the check sees: 0
    // goes on to wait, and any other number is reported as the error (see SocketFailures).
    long SendTo(const NetAddress& to, const uint8_t* data, size_t length) override {
        sent.emplace_back(data, data + length);
        sentTo = to;
        return sendError;
    }
    // A silent step, or any round once the script is spent, moves the clock by the whole timeout
    // the check asked for and reports nothing readable. A reply step moves the clock only by
    // afterMs, so the time the check measures is the sum of the afterMs values and silent waits
    // before its reply.
    int WaitReadable(int family, uint32_t timeoutMs) override {
        ++rounds;
        waits.push_back(timeoutMs);
        waitFamily = family;
        if (script.empty() || !script.front().reply) {
            if (!script.empty()) script.pop_front();
            clock_.advanceMs(timeoutMs);
            return 0;
        }
        Step step = script.front();
        script.pop_front();
        clock_.advanceMs(step.afterMs);
        Build(*step.reply);
        return 1;
    }
    // Hands back the datagram built by the last readable round, cut to the caller's capacity.
    // pending is not cleared, so a second Receive without a new wait returns the same bytes.
    long Receive(int, uint8_t* buffer, size_t capacity, NetAddress* from) override {
        size_t n = std::min(capacity, pending.size());
        std::copy(pending.begin(), pending.begin() + n, buffer);
        *from = pendingFrom;
        return long(n);
    }
    void Close() override { open = false; }

    bool open = true;
    bool open6 = true;
    long sendError = 0;
    std::deque<Step> script;
    std::vector<std::vector<uint8_t>> sent;
    NetAddress sentTo;
    std::vector<uint8_t> pending;
    NetAddress pendingFrom;
    int rounds = 0;
    int waitFamily = 0;
    std::vector<uint32_t> waits;

  private:
    // IPv4 replies as a raw socket delivers them (a 20-byte IPv4 header,
    // then ICMP); ICMPv6 ones start with the ICMPv6 header.
    void Build(const Reply& r) {
        // Needs a prior SendTo: the reply copies the identifier and sequence number of the latest
        // request, and the IPv6 choice follows its target.
        const std::vector<uint8_t>& request = sent.back();
        const bool v6 = sentTo.IsIPv6();
        const size_t icmp = v6 ? 0 : 20;
        pending.assign(r.size, 0x2A);
        // 0x45 marks an IPv4 header of five 32-bit words (20 bytes), and byte 9 is the protocol
        // field, 1 for ICMP. A datagram too short to hold byte 9 gets neither.
        if (!v6 && r.size > 9) {
            pending[0] = 0x45;
            pending[9] = 1;
        }
        // Writes little-endian to match Le16, and skips a field that would not fit, so short
        // datagrams keep their scripted size.
        auto put16 = [&](size_t at, uint16_t v) {
            if (at + 1 < pending.size()) {
                pending[at] = uint8_t(v & 0xFF);
                pending[at + 1] = uint8_t(v >> 8);
            }
        };
        if (icmp < pending.size()) pending[icmp] = v6 && r.type == 0 ? 129 : r.type;
        if (icmp + 1 < pending.size()) pending[icmp + 1] = 0;
        put16(icmp + 4, uint16_t(Le16(request, 4) + r.idDelta));
        put16(icmp + 6, uint16_t(Le16(request, 6) + r.seqDelta));
        // The source defaults to the pinged address. A from string is resolved in its place, and a
        // failed lookup fails the test.
        pendingFrom = sentTo;
        if (r.from) {
            ASSERT_EQ(ResolveHost(r.from, &pendingFrom), 0);
        }
    }

    test::MockClock& clock_;
};

// EchoIdentifier keeps the node id modulo 10000, so 20007 gives 7, the identifier every matching
// reply must carry.
constexpr int32_t kNode = 20007; // identifier 7
constexpr uint16_t kOwnId = 7;

TEST(IcmpPing, SendsOneRequestToTheResolvedAddress) {
    test::MockClock clock(1700000000, 5000);
    test::ScopedClock use(clock);
    ScriptedSocket sock(clock);
    sock.script.push_back({2, Reply{}});
    CheckOutcome out;
    uint32_t sendTick = 0;
    RunIcmpPing(sock, kNode, "127.0.0.1", "1000", out, &sendTick);
    ASSERT_EQ(sock.sent.size(), 1u);
    // The sequence number is read back from what was sent, since NextEchoSequence changes with
    // every request. The identifier and the tick 5000 from the mock clock are fixed.
    auto expected = BuildEchoRequest(kOwnId, 5000, Le16(sock.sent[0], 6));
    EXPECT_EQ(sock.sent[0], std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(sock.sentTo.family, AF_INET);
    EXPECT_EQ(sock.sentTo.IPv4(), htonl(0x7F000001));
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
    const Reply own;
    // Each case starts at tick 100000. Replies at 3 and 14 ms both read as "< 10 msec", and 15
    // reads as measured. Skipped replies still count toward the time: 5 + 40 gives 45. In the 2500
    // case, two silent rounds and a reply 400 ms into the third give 2400, so those silent rounds
    // together took 2000 ms.
    const ReplyCase cases[] = {
        {"fast reply reads as under ten",
         "1000",
         {{3, own}},
         1,
         "Reply from 127.0.0.9: < 10 msec",
         1},
        {"fourteen is still under ten",
         "1000",
         {{14, own}},
         1,
         "Reply from 127.0.0.9: < 10 msec",
         1},
        {"fifteen reads as it is", "1000", {{15, own}}, 1, "Reply from 127.0.0.9: 15 msec", 1},
        // The filter: a reply counts only with the source, identifier and
        // sequence number of this request.
        {"foreign identifier is skipped",
         "1000",
         {{5, Reply{0, 1}}, {40, own}},
         1,
         "Reply from 127.0.0.9: 45 msec",
         2},
        {"other sequence number is skipped",
         "1000",
         {{5, Reply{0, 0, 1}}, {5, Reply{0, 0, -1}}, {40, own}},
         1,
         "Reply from 127.0.0.9: 50 msec",
         3},
        {"reply from another address is skipped",
         "1000",
         {{5, Reply{0, 0, 0, "10.200.0.2"}}, {5, Reply{0, 0, 0, "127.0.0.1"}}, {20, own}},
         1,
         "Reply from 127.0.0.9: 30 msec",
         3},
        {"only foreign replies time out",
         "1000",
         {{5, Reply{0, 1}}, {5, Reply{0, 0, 7}}, {5, Reply{0, 0, 0, "10.0.0.1"}}},
         2,
         "Request from 127.0.0.9 timed out",
         5},
        {"our own echo request is not a reply",
         "1000",
         {{1, Reply{8}}, {2, own}},
         1,
         "Reply from 127.0.0.9: < 10 msec",
         2},
        {"short datagram is ignored",
         "1000",
         {{1, Reply{0, 0, 0, nullptr, 27}}, {20, Reply{0, 0, 0, nullptr, 28}}},
         1,
         "Reply from 127.0.0.9: 21 msec",
         2},
        {"reply in a round after the deadline is late",
         "1500",
         {{0, std::nullopt}, {0, std::nullopt}, {10, own}},
         2,
         "Request from 127.0.0.9 timed out",
         3},
        {"reply before the deadline in a long wait",
         "2500",
         {{0, std::nullopt}, {0, std::nullopt}, {400, own}},
         1,
         "Reply from 127.0.0.9: 2400 msec",
         3},
        {"no reply at all", "1000", {}, 2, "Request from 127.0.0.9 timed out", 3},
        // Param1 0 or empty waits the default second.
        {"zero timeout waits a second",
         "0",
         {{0, std::nullopt}, {0, std::nullopt}, {0, own}},
         2,
         "Request from 127.0.0.9 timed out",
         3},
        {"empty timeout waits a second", "", {{900, own}}, 1, "Reply from 127.0.0.9: 900 msec", 1},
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
        // rounds counts every WaitReadable call, including the silent ones after the script has
        // run out.
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(sock.rounds, c.rounds);
    }
}

// With the largest timeout, or exactly 10000, no reply ever comes. The clock must move at least
// 10000 ms but no more than kEchoRoundMs + 1 beyond it, so the wait is clamped and the last round
// cannot overshoot by a whole extra round.
TEST(IcmpPing, TheLongestWaitIsTenSecondsAndOneRound) {
    for (const char* timeout : {"2147483647", "10000"}) {
        test::MockClock clock(1700000000, 100000);
        test::ScopedClock use(clock);
        ScriptedSocket sock(clock);
        CheckOutcome out;
        RunIcmpPing(sock, kNode, "127.0.0.9", timeout, out, nullptr);
        EXPECT_EQ(out.text, "Request from 127.0.0.9 timed out");
        EXPECT_LE(clock.tickMs() - 100000, 10000u + kEchoRoundMs + 1) << timeout;
        EXPECT_GE(clock.tickMs() - 100000, 10000u) << timeout;
    }
}

// Every reply here is a type 0 step, which Build turns into 129 for an IPv6 target. The
// sequence-skewed reply and the one from ::2 are skipped, so the own reply lands at 20 + 5 + 5 =
// 30 ms.
TEST(IcmpPing, Ipv6AddressesUseTheIcmpv6Socket) {
    test::MockClock clock(1700000000, 100000);
    test::ScopedClock use(clock);
    {
        ScriptedSocket sock(clock);
        sock.script.push_back({20, Reply{0, 0, 1}}); // another request's reply
        sock.script.push_back({5, Reply{0, 0, 0, "::2"}});
        sock.script.push_back({5, Reply{}});
        CheckOutcome out;
        RunIcmpPing(sock, kNode, "::1", "1000", out, nullptr);
        EXPECT_EQ(out.code, 1);
        EXPECT_EQ(out.text, "Reply from ::1: 30 msec");
        ASSERT_EQ(sock.sent.size(), 1u);
        EXPECT_EQ(sock.sent[0][0], 128);
        EXPECT_EQ(sock.sentTo.family, AF_INET6);
        EXPECT_EQ(sock.sentTo.ToText(), "::1");
        EXPECT_EQ(sock.waitFamily, AF_INET6);
    }
}

// Both missing-socket paths end with code 0 before anything is sent. A send error ends with code 2
// and the number in the text, leaves sendTick at 77 and never waits for a reply.
TEST(IcmpPing, SocketFailures) {
    test::MockClock clock;
    test::ScopedClock use(clock);
    // No socket at all, or none for the address's family: the item shows
    // why and nothing is sent.
    struct {
        bool open, open6;
        const char* server;
    } missing[] = {{false, false, "127.0.0.1"}, {true, false, "[::1]"}};
    // The bracketed "[::1]" is taken as an IPv6 address: with the IPv4 socket open it still fails,
    // because the ICMPv6 socket is missing.
    for (const auto& m : missing) {
        ScriptedSocket sock(clock);
        sock.open = m.open;
        sock.open6 = m.open6;
        CheckOutcome out;
        RunIcmpPing(sock, kNode, m.server, "1000", out, nullptr);
        EXPECT_EQ(out.code, 0) << m.server;
        EXPECT_EQ(out.text, "Unable to initialize socket") << m.server;
        EXPECT_TRUE(sock.sent.empty()) << m.server;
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
