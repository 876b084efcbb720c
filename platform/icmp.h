// The socket layer of the ping check: per check thread one raw ICMP socket
// for IPv4 and one ICMPv6 socket, and the name resolution in front of them
// (platform/resolver.h). The check logic talks to the sockets only through
// IcmpSocket, so tests can hand it scripted replies.
//
// Error results are Winsock numbers (10013 access denied, 11001 host not
// found, ...), the codes the check shows in its "ERROR %ld" texts.
#pragma once

#include "platform/resolver.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace wdl {

// Host names longer than this are cut before the lookup.
inline constexpr size_t kIcmpHostNameMax = kHostNameMax;

class IcmpSocket {
  public:
    virtual ~IcmpSocket() = default;
    // Whether any socket is open (without one the thread has nothing to
    // ping with).
    virtual bool IsOpen() const = 0;
    // Whether echo requests to this family can be sent.
    virtual bool IsOpen(int family) const { return family == AF_INET && IsOpen(); }
    // Sends one datagram to the address, port 0. 0, or the socket error code.
    virtual long SendTo(const NetAddress& to, const uint8_t* data, size_t length) = 0;
    // Waits at most timeoutMs for a datagram on the family's socket:
    // 1 readable, 0 timed out, -1 failed.
    virtual int WaitReadable(int family, uint32_t timeoutMs) = 0;
    // Reads one datagram into buffer and tells where it came from; the byte
    // count, or -1. IPv4 datagrams start with their IPv4 header, ICMPv6 ones
    // with the ICMPv6 header. A datagram longer than capacity is cut.
    virtual long Receive(int family, uint8_t* buffer, size_t capacity, NetAddress* from) = 0;
    // The identifier replies carry for a request sent with `identifier`. A
    // kernel ping socket puts its own port there instead.
    virtual uint16_t ReplyIdentifier(int /*family*/, uint16_t identifier) const {
        return identifier;
    }
    virtual void Close() = 0;
};

// Opens the thread's ICMP sockets: a raw IPv4 one (without CAP_NET_RAW it
// stays closed and errorCode, when given, holds the reason) and an ICMPv6
// one, raw or, where the kernel allows it, a ping socket.
std::unique_ptr<IcmpSocket> OpenIcmpSocket(long* errorCode = nullptr);

} // namespace wdl
