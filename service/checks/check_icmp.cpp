/*
 * Builds and sends one ICMP or ICMPv6 echo request per check, waits for its reply on an
 * IcmpSocket, and writes a status code and text into the CheckOutcome. The request carries the
 * node's identifier, a sequence number from a process-wide atomic counter and the send tick, and
 * replies are accepted only through IsEchoReplyFor. RunIcmpPing needs the socket open for the
 * target's address family, so name resolution comes before that family test. The reply deadline is
 * set only after a successful send.
 */
#include "service/checks/check_icmp.h"

#include "platform/clock.h"

#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>

namespace wdl {

namespace {

constexpr int32_t kOutcomeUnknown = 0;
constexpr int32_t kOutcomeSuccess = 1;
constexpr int32_t kOutcomeError = 2;

// Outcome texts live in a 384-character field: a longer one is cut.
void SetOutcome(CheckOutcome& outcome, int32_t code, const char* format, ...) {
    // vsnprintf cuts the text to kOutcomeTextMax characters and always ends it with a NUL.
    char text[kOutcomeTextMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    outcome.code = code;
    outcome.text = text;
}

// The byte order is little-endian whatever the host's, and IsEchoReplyFor reads the echoed fields
// back with GetLe16 in the same order.
void PutLe16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v & 0xFF);
    at[1] = uint8_t(v >> 8);
}

void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint16_t GetLe16(const uint8_t* at) {
    return uint16_t(at[0] | (at[1] << 8));
}

// Truncated to 32 bits; elapsed times are taken as unsigned differences, which stay right across a
// wrap.
uint32_t TickNow() {
    return uint32_t(Clock::get().tickMs());
}

} // namespace

std::array<uint8_t, 2> InternetChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    // Worked example: bytes 00 01 F2 sum as 0x0001 + 0xF200 = 0xF201, whose complement 0x0DFE is
    // returned as {0x0D, 0xFE}.
    if (i < length) sum += uint32_t(data[i] << 8);
    // Carries out of bit 15 are added back in until the sum fits in 16 bits.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    uint16_t folded = uint16_t(~sum);
    return {uint8_t(folded >> 8), uint8_t(folded & 0xFF)};
}

std::array<uint8_t, kEchoRequestSize> BuildEchoRequest(uint16_t identifier, uint32_t tick,
                                                       uint16_t sequence, bool ipv6) {
    // Zero-initialised, so the checksum field counts as 0 while the sum is taken.
    std::array<uint8_t, kEchoRequestSize> packet{};
    packet[0] = ipv6 ? kEcho6RequestType : kEchoRequestType;
    packet[1] = 0;
    PutLe16(&packet[4], identifier);
    PutLe16(&packet[6], sequence);
    PutLe32(&packet[8], tick);
    // Bytes 12 to 43 are the 32 data bytes.
    for (size_t i = 12; i < kEchoRequestSize; ++i)
        packet[i] = kEchoFill;
    if (!ipv6) {
        auto sum = InternetChecksum(packet.data(), packet.size());
        packet[2] = sum[0];
        packet[3] = sum[1];
    }
    return packet;
}

uint16_t EchoIdentifier(int32_t nodeId) {
    // Example: nodes 1001 and 11001 both get identifier 1001.
    return uint16_t(nodeId % 10000);
}

uint16_t NextEchoSequence() {
    // Started from the process id, so that a second service on the same
    // computer is unlikely to run in step with this one.
    static std::atomic<uint32_t> next{uint32_t(::getpid()) * 40503u};
    // The 32-bit counter wraps freely, and only its low 16 bits are used.
    return uint16_t(next.fetch_add(1, std::memory_order_relaxed));
}

long ReplyTimeoutMs(const std::string& text) {
    long ms = ParseReplyTimeout(text);
    // Example: "2500ms" waits 2500, "abc" or "0" waits 1000, and "60000" waits 10000.
    if (ms <= 0) return kReplyTimeoutDefaultMs;
    return ms > kReplyTimeoutMaxMs ? kReplyTimeoutMaxMs : ms;
}

bool IsEchoReplyFor(const uint8_t* datagram, long length, int family, const NetAddress& from,
                    const NetAddress& target, uint16_t identifier, uint16_t sequence) {
    // The address is tested first, so a datagram from any other host is dropped before its bytes
    // are read; a failed Receive gives a negative length that fails the size tests.
    if (from != target) return false;
    if (family == AF_INET6) {
        return length >= long(kEcho6HeaderSize) && datagram[0] == kEcho6ReplyType &&
               GetLe16(&datagram[4]) == identifier && GetLe16(&datagram[6]) == sequence;
    }
    return length >= long(kEchoReplyMinSize) && datagram[kEchoReplyTypeOffset] == kEchoReplyType &&
           GetLe16(&datagram[kEchoReplyIdOffset]) == identifier &&
           GetLe16(&datagram[kEchoReplySeqOffset]) == sequence;
}

long ParseReplyTimeout(const std::string& text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Growth stops at INT_MAX, so a long run of digits reads as INT_MAX and ReplyTimeoutMs
        // then caps it.
        if (value > INT_MAX) return INT_MAX;
    }
    return value;
}

void RunIcmpPing(IcmpSocket& socket, int32_t nodeId, const std::string& server,
                 const std::string& timeoutText, CheckOutcome& outcome, uint32_t* sendTick) {
    const char* host = server.c_str();
    // This first test covers any family, and the second one after resolution covers the target's
    // own; either failure is Unknown, whereas resolution and send failures are Error.
    if (!socket.IsOpen()) {
        SetOutcome(outcome, kOutcomeUnknown, "%s", kIcmpNoSocketText);
        return;
    }

    NetAddress target;
    if (long err = ResolveHost(server, &target); err != 0) {
        SetOutcome(outcome, kOutcomeError, "Computer %s may be down (host not found, ERROR %ld)",
                   host, err);
        return;
    }
    const int family = target.family;
    if (!socket.IsOpen(family)) {
        SetOutcome(outcome, kOutcomeUnknown, "%s", kIcmpNoSocketText);
        return;
    }

    const uint16_t identifier = EchoIdentifier(nodeId);
    const uint16_t sequence = NextEchoSequence();
    auto request = BuildEchoRequest(identifier, TickNow(), sequence, target.IsIPv6());
    if (long err = socket.SendTo(target, request.data(), request.size()); err != 0) {
        SetOutcome(outcome, kOutcomeError, "Computer %s is down (ICMP ping failed, ERROR %ld)",
                   host, err);
        return;
    }
    const uint32_t sentAt = TickNow();
    // Written only after a successful send.
    if (sendTick) *sendTick = sentAt;
    // Replies are compared against the value the socket gives for this family, which may differ
    // from the identifier put into the request.
    const uint16_t replyId = socket.ReplyIdentifier(family, identifier);

    // Waiting ends with the first round that began after the deadline: a
    // reply read in such a round arrived too late and counts as a time-out.
    // A round never waits past the deadline, so that late round begins as
    // soon as the deadline has passed and the wait is at most the timeout
    // plus one round.
    const int64_t deadline = int64_t(Clock::get().tickMs()) + ReplyTimeoutMs(timeoutText);
    uint8_t reply[kEchoReplyBuffer];
    for (;;) {
        const int64_t now = int64_t(Clock::get().tickMs());
        const bool late = now > deadline;
        const uint32_t wait =
            late ? kEchoRoundMs : uint32_t(std::min<int64_t>(kEchoRoundMs, deadline - now + 1));
        bool accepted = false;
        if (socket.WaitReadable(family, wait) > 0) {
            NetAddress from;
            long n = socket.Receive(family, reply, sizeof reply, &from);
            // A datagram that is not this request's reply does not end the wait; the loop computes
            // a fresh wait.
            accepted = IsEchoReplyFor(reply, n, family, from, target, replyId, sequence);
        }
        if (accepted && !late) {
            long elapsed = long(TickNow() - sentAt);
            if (elapsed < 15)
                SetOutcome(outcome, kOutcomeSuccess, "Reply from %s: %s%ld msec", host, "< ", 10L);
            else
                SetOutcome(outcome, kOutcomeSuccess, "Reply from %s: %s%ld msec", host, "",
                           elapsed);
            return;
        }
        if (late) {
            // Any reply read in the late round is ignored here.
            SetOutcome(outcome, kOutcomeError, "Request from %s timed out", host);
            return;
        }
    }
}

} // namespace wdl
