// The ICMP ping check: one echo request per check, then a wait for the reply
// in rounds of at most one second until a round that began after the reply
// timeout has ended. Replies are told apart by their identifier (the node id
// modulo 10000), because every raw ICMP socket sees all ICMP traffic.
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
// A reply carries a 20-byte IPv4 header before the ICMP header.
inline constexpr size_t kEchoReplyTypeOffset = 20;
inline constexpr size_t kEchoReplyIdOffset = 24;
inline constexpr size_t kEchoReplyMinSize = 28;
inline constexpr uint32_t kEchoRoundMs = 1000;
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

// The echo request: type 8, code 0, checksum, identifier and sequence number 1
// in little-endian order, the tick count (little-endian), 32 bytes of '*'.
std::array<uint8_t, kEchoRequestSize> BuildEchoRequest(uint16_t identifier, uint32_t tick);

// The identifier of a node's echo requests.
uint16_t EchoIdentifier(int32_t nodeId);

// Param1 as the check reads it: leading decimal digits, anything else 0.
long ParseReplyTimeout(const std::string& text);

// Pings `server` for node `nodeId`, waiting `timeoutText` (Param1)
// milliseconds for the reply, and fills the outcome. *sendTick receives the
// tick count right after sending (left alone when nothing was sent).
void RunIcmpPing(IcmpSocket& socket, int32_t nodeId, const std::string& server,
                 const std::string& timeoutText, CheckOutcome& outcome, uint32_t* sendTick);

} // namespace wdl
