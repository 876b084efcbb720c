// Name resolution shared by every check and component that reaches a host:
// the ping check, the TCP and HTTP checks and the socket component. A host is
// a dotted IPv4 address, an IPv6 literal (with or without brackets), or a
// name looked up through the system resolver. Where a name has both families
// IPv4 comes first, so a host reachable both ways is tried as it always was.
//
// Error results are Winsock numbers (11001 host not found, ...).
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wdl {

// Host names longer than this are cut before the lookup.
inline constexpr size_t kHostNameMax = 255;

// One address of either family, without a port.
struct NetAddress {
    int family = AF_UNSPEC;          // AF_INET or AF_INET6
    std::array<uint8_t, 16> bytes{}; // network order; IPv4 uses the first 4
    uint32_t scope = 0;              // IPv6 link-local scope (interface index)

    static NetAddress FromIPv4(uint32_t networkOrder);
    bool IsIPv6() const { return family == AF_INET6; }
    // The IPv4 address in network byte order (0 for IPv6).
    uint32_t IPv4() const;
    // "10.0.0.1", "::1".
    std::string ToText() const;
    // A socket address with `port`; returns its length.
    socklen_t ToSockaddr(uint16_t port, sockaddr_storage& out) const;
    // From a socket address (AF_INET or AF_INET6); false for another family.
    static bool FromSockaddr(const sockaddr* sa, NetAddress& out);

    bool operator==(const NetAddress& o) const { return family == o.family && bytes == o.bytes; }
    bool operator!=(const NetAddress& o) const { return !(*this == o); }
};

// Every address of a host, IPv4 ones first, each once. 0 with `out` filled,
// or the socket error code of the failed lookup.
long ResolveAddresses(const std::string& host, std::vector<NetAddress>& out);

// The address to use for a host: an IPv4 one when it has any, else its first
// IPv6 one. 0, or the socket error code.
long ResolveHost(const std::string& host, NetAddress* address);

// Resolves a host to IPv4 only: first as a dotted IPv4 address, then by a
// host-name lookup taking the first IPv4 address. 0 with *address set
// (network byte order), or the socket error code of the failed lookup.
long ResolveIPv4(const std::string& host, uint32_t* address);

} // namespace wdl
