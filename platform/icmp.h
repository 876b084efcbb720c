// The socket layer of the ping check: one raw IPv4 ICMP socket per check
// thread, and the name resolution in front of it. The check logic talks to
// the socket only through IcmpSocket, so tests can hand it scripted replies.
//
// Error results are Winsock numbers (10013 access denied, 11001 host not
// found, ...), the codes the check shows in its "ERROR %ld" texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wdl {

// Host names longer than this are cut before the lookup.
inline constexpr size_t kIcmpHostNameMax = 255;

class IcmpSocket {
  public:
    virtual ~IcmpSocket() = default;
    virtual bool IsOpen() const = 0;
    // Sends one datagram to an IPv4 address (network byte order), port 0.
    // 0, or the socket error code.
    virtual long SendTo(uint32_t address, const uint8_t* data, size_t length) = 0;
    // Waits at most timeoutMs for a datagram: 1 readable, 0 timed out,
    // -1 failed.
    virtual int WaitReadable(uint32_t timeoutMs) = 0;
    // Reads one datagram (IPv4 header included) into buffer; the byte count,
    // or -1. A datagram longer than capacity is cut.
    virtual long Receive(uint8_t* buffer, size_t capacity) = 0;
    virtual void Close() = 0;
};

// Opens a raw ICMP socket. Without the privilege (CAP_NET_RAW) the socket
// comes back closed and errorCode (when given) holds the reason.
std::unique_ptr<IcmpSocket> OpenIcmpSocket(long* errorCode = nullptr);

// Resolves a host: first as a dotted IPv4 address, then by a host-name lookup
// taking the first IPv4 address. 0 with *address set (network byte order), or
// the socket error code of the failed lookup.
long ResolveIPv4(const std::string& host, uint32_t* address);

} // namespace wdl
