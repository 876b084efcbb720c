/*
 * Turns host text into NetAddress values of either family. Brackets are dropped and literals are
 * parsed without a lookup. Other names go through getaddrinfo; the results are converted by
 * FromSockaddr, each kept once, and ordered IPv4 first. ResolveHost takes the head of that list,
 * while ResolveIPv4 is a separate IPv4-only path. Lookup failures come back as Winsock numbers
 * through WinsockErrorFromResolver, or as WSAHOST_NOT_FOUND when nothing usable was found.
 */
#include "platform/resolver.h"

#include "platform/winsock_error.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace wdl {

namespace {

// "[::1]" is how an IPv6 address stands in a URL or next to a port; the
// brackets are not part of the address.
std::string WithoutBrackets(const std::string& host) {
    // Both ends must be present: "[::1]" gives "::1", while "[::1" or a lone "[" comes back
    // unchanged.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// A literal needs no lookup: dotted IPv4 (inet_aton also takes the short
// forms such as "127.1", as the IPv4-only resolver always did), then IPv6
// with an optional "%scope".
bool ParseLiteral(const std::string& name, NetAddress& out) {
    in_addr v4{};
    if (::inet_aton(name.c_str(), &v4) != 0) {
        out = NetAddress::FromIPv4(v4.s_addr);
        return true;
    }
    std::string text = name;
    uint32_t scope = 0;
    if (auto pct = text.find('%'); pct != std::string::npos) {
        // The scope may name an interface ("fe80::1%eth0" takes that interface's index). When no
        // interface has that name it is read as a number ("fe80::1%3" gives 3), and text strtoul
        // cannot read leaves 0.
        scope = ::if_nametoindex(text.c_str() + pct + 1);
        if (scope == 0) scope = uint32_t(std::strtoul(text.c_str() + pct + 1, nullptr, 10));
        text.resize(pct);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
    out = NetAddress{};
    out.family = AF_INET6;
    std::memcpy(out.bytes.data(), &v6, 16);
    out.scope = scope;
    return true;
}

} // namespace

NetAddress NetAddress::FromIPv4(uint32_t networkOrder) {
    NetAddress a;
    a.family = AF_INET;
    // The four bytes are copied as given, so bytes[0..3] keep network order.
    std::memcpy(a.bytes.data(), &networkOrder, 4);
    return a;
}

uint32_t NetAddress::IPv4() const {
    if (family != AF_INET) return 0;
    uint32_t v;
    std::memcpy(&v, bytes.data(), 4);
    return v;
}

std::string NetAddress::ToText() const {
    char buf[INET6_ADDRSTRLEN] = "";
    // An address of neither family gives an empty string.
    if (family == AF_INET || family == AF_INET6) ::inet_ntop(family, bytes.data(), buf, sizeof buf);
    return buf;
}

socklen_t NetAddress::ToSockaddr(uint16_t port, sockaddr_storage& out) const {
    std::memset(&out, 0, sizeof out);
    if (family == AF_INET6) {
        auto* s = reinterpret_cast<sockaddr_in6*>(&out);
        s->sin6_family = AF_INET6;
        s->sin6_port = htons(port);
        std::memcpy(&s->sin6_addr, bytes.data(), 16);
        s->sin6_scope_id = scope;
        return sizeof(sockaddr_in6);
    }
    // Every family other than AF_INET6 is written as AF_INET, from the first four bytes.
    auto* s = reinterpret_cast<sockaddr_in*>(&out);
    s->sin_family = AF_INET;
    s->sin_port = htons(port);
    std::memcpy(&s->sin_addr, bytes.data(), 4);
    return sizeof(sockaddr_in);
}

bool NetAddress::FromSockaddr(const sockaddr* sa, NetAddress& out) {
    if (!sa) return false;
    // Reset first, so an IPv4 result never keeps an earlier scope or leftover bytes.
    out = NetAddress{};
    if (sa->sa_family == AF_INET) {
        out.family = AF_INET;
        std::memcpy(out.bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        return true;
    }
    if (sa->sa_family == AF_INET6) {
        const auto* s = reinterpret_cast<const sockaddr_in6*>(sa);
        out.family = AF_INET6;
        std::memcpy(out.bytes.data(), &s->sin6_addr, 16);
        out.scope = s->sin6_scope_id;
        return true;
    }
    return false;
}

long ResolveAddresses(const std::string& host, std::vector<NetAddress>& out) {
    out.clear();
    // The lookup works on a fixed-size copy: a longer name is cut.
    const std::string name = WithoutBrackets(host.substr(0, kHostNameMax));
    NetAddress literal;
    if (ParseLiteral(name, literal)) {
        out.push_back(literal);
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) return WinsockErrorFromResolver(rc);
    std::vector<NetAddress> v6;
    for (addrinfo* a = found; a; a = a->ai_next) {
        NetAddress one;
        if (!NetAddress::FromSockaddr(a->ai_addr, one)) continue;
        // Duplicates are found with operator==, which ignores scope, so entries differing only in
        // scope are kept once.
        auto& list = one.IsIPv6() ? v6 : out;
        bool seen = false;
        for (const auto& x : list)
            seen |= x == one;
        if (!seen) list.push_back(one);
    }
    ::freeaddrinfo(found);
    // IPv6 addresses go after all IPv4 ones: a lookup giving [v6 A, v4 B, v6 A] ends as [B, A].
    out.insert(out.end(), v6.begin(), v6.end());
    return out.empty() ? WSAHOST_NOT_FOUND : 0;
}

long ResolveHost(const std::string& host, NetAddress* address) {
    std::vector<NetAddress> all;
    if (long err = ResolveAddresses(host, all); err != 0) return err;
    *address = all.front();
    return 0;
}

long ResolveIPv4(const std::string& host, uint32_t* address) {
    // The lookup works on a fixed-size copy: a longer name is cut.
    std::string name = host.substr(0, kHostNameMax);
    // Unlike ResolveAddresses, this path handles neither brackets nor IPv6 literals; text
    // inet_aton rejects goes straight to the lookup.
    in_addr dotted{};
    if (::inet_aton(name.c_str(), &dotted) != 0) {
        *address = dotted.s_addr;
        return 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) return WinsockErrorFromResolver(rc);
    // Stays WSAHOST_NOT_FOUND when the lookup succeeds but no entry is an IPv4 address.
    long result = WSAHOST_NOT_FOUND;
    for (addrinfo* a = found; a; a = a->ai_next) {
        // The first AF_INET entry with an address wins, and the loop stops there.
        if (a->ai_family == AF_INET && a->ai_addr) {
            *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            result = 0;
            break;
        }
    }
    ::freeaddrinfo(found);
    return result;
}

} // namespace wdl
