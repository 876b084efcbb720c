// The ICMP ping check: one echo request per check, then a wait for the reply
// in rounds of at most one second until a round that began after the reply
// timeout has ended.
//
// Every raw ICMP socket sees all ICMP traffic of the machine: the replies to
// the other ping threads, to other programs and to a second service. The
// identifier (node id modulo 10000) alone does not tell them apart, since
// nodes 1001 and 11001 share one, so a reply counts only when it comes from
// the address pinged and carries both the identifier and the sequence
// number of this very request. Sequence numbers come from one counter of
// the process, so two requests in flight never share one.
#pragma once

#include "platform/icmp.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wdl {

inline constexpr size_t kEchoRequestSize = 44;
inline constexpr size_t kEchoDataSize = 32;
inline constexpr uint8_t kEchoFill = 0x2A;
inline constexpr size_t kEchoReplyBuffer = 320;
// An IPv4 reply carries a 20-byte IPv4 header before the ICMP header; an
// ICMPv6 socket delivers the ICMPv6 header first.
inline constexpr size_t kEchoReplyTypeOffset = 20;
inline constexpr size_t kEchoReplyIdOffset = 24;
inline constexpr size_t kEchoReplySeqOffset = 26;
inline constexpr size_t kEchoReplyMinSize = 28;
inline constexpr size_t kEcho6HeaderSize = 8;
inline constexpr uint8_t kEchoRequestType = 8;
inline constexpr uint8_t kEchoReplyType = 0;
inline constexpr uint8_t kEcho6RequestType = 128;
inline constexpr uint8_t kEcho6ReplyType = 129;
inline constexpr uint32_t kEchoRoundMs = 1000;
// Param1 empty, 0 or not a number waits the console's default; more than
// the console accepts waits the console's limit.
inline constexpr long kReplyTimeoutDefaultMs = 1000;
inline constexpr long kReplyTimeoutMaxMs = 10000;
inline constexpr size_t kOutcomeTextMax = 384;

// The outcome of one check as a check thread hands it back: an item status
// code (0 Unknown, 1 Success, 2 Error, 5 On Hold) and the text for the user.
struct CheckOutcome {
    int32_t code = 0;
    std::string text;
};

// Texts of the ping check.
inline constexpr const char* kIcmpNoSocketText = "Unable to initialize socket";

// RFC 1071 checksum of data, as the two bytes to store in the header (the
// sum is taken over 16-bit words in network order; an odd tail is padded).
std::array<uint8_t, 2> InternetChecksum(const uint8_t* data, size_t length);

// The echo request: type 8, code 0, checksum, identifier and sequence number
// in little-endian order, the tick count (little-endian), 32 bytes of '*'.
// With `ipv6` the type is 128 and the checksum is left to the kernel, which
// alone knows the pseudo-header it covers.
std::array<uint8_t, kEchoRequestSize> BuildEchoRequest(uint16_t identifier, uint32_t tick,
                                                       uint16_t sequence = 1, bool ipv6 = false);

// The identifier of a node's echo requests.
uint16_t EchoIdentifier(int32_t nodeId);

// The next sequence number of the process (never the same for two requests
// in flight; it wraps after 65536 requests).
uint16_t NextEchoSequence();

// Param1 as the check reads it: leading decimal digits, anything else 0.
long ParseReplyTimeout(const std::string& text);
// The wait the check uses: ParseReplyTimeout, with 0 read as 1000 and
// anything above 10000 as 10000.
long ReplyTimeoutMs(const std::string& text);

// Whether a datagram read from the family's socket is the reply to the
// request sent to `target` with `identifier` and `sequence`.
bool IsEchoReplyFor(const uint8_t* datagram, long length, int family, const NetAddress& from,
                    const NetAddress& target, uint16_t identifier, uint16_t sequence);

// Pings `server` for node `nodeId`, waiting `timeoutText` (Param1)
// milliseconds for the reply, and fills the outcome. *sendTick receives the
// tick count right after sending (left alone when nothing was sent).
void RunIcmpPing(IcmpSocket& socket, int32_t nodeId, const std::string& server,
                 const std::string& timeoutText, CheckOutcome& outcome, uint32_t* sendTick);

} // namespace wdl
