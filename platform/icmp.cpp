#include "platform/icmp.h"

#include "platform/winsock_error.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wdl {

namespace {

constexpr uint8_t kIcmp6EchoReply = 129;

class KernelIcmpSockets : public IcmpSocket {
  public:
    KernelIcmpSockets(int fd4, int fd6, bool ping6) : fd4_(fd4), fd6_(fd6), ping6_(ping6) {}
    ~KernelIcmpSockets() override { Close(); }

    bool IsOpen() const override { return fd4_ >= 0 || fd6_ >= 0; }
    bool IsOpen(int family) const override { return FdOf(family) >= 0; }

    long SendTo(const NetAddress& to, const uint8_t* data, size_t length) override {
        int fd = FdOf(to.family);
        if (fd < 0) return WSAEBADF;
        sockaddr_storage addr;
        socklen_t len = to.ToSockaddr(0, addr);
        ssize_t n = ::sendto(fd, data, length, 0, reinterpret_cast<sockaddr*>(&addr), len);
        if (n < 0) return WinsockErrorFromErrno(errno);
        return 0;
    }

    int WaitReadable(int family, uint32_t timeoutMs) override {
        int fd = FdOf(family);
        if (fd < 0) return -1;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(timeoutMs));
        if (r < 0) return errno == EINTR ? 0 : -1;
        return r > 0 ? 1 : 0;
    }

    long Receive(int family, uint8_t* buffer, size_t capacity, NetAddress* from) override {
        int fd = FdOf(family);
        if (fd < 0) return -1;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        // Non-blocking: readiness was already seen, and a datagram that
        // vanished in between must not stall the thread.
        ssize_t n = ::recvfrom(fd, buffer, capacity, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&addr), &len);
        if (n < 0) return -1;
        if (from && !NetAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&addr), *from))
            *from = NetAddress{};
        return long(n);
    }

    uint16_t ReplyIdentifier(int family, uint16_t identifier) const override {
        if (family != AF_INET6 || !ping6_) return identifier;
        // A ping socket writes its local port, in network order, over the
        // identifier; read back little-endian as the check reads it.
        sockaddr_in6 local{};
        socklen_t len = sizeof local;
        if (::getsockname(fd6_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return identifier;
        const auto* p = reinterpret_cast<const uint8_t*>(&local.sin6_port);
        return uint16_t(p[0] | (p[1] << 8));
    }

    void Close() override {
        if (fd4_ >= 0) ::close(fd4_);
        if (fd6_ >= 0) ::close(fd6_);
        fd4_ = fd6_ = -1;
    }

  private:
    int FdOf(int family) const { return family == AF_INET6 ? fd6_ : family == AF_INET ? fd4_ : -1; }

    int fd4_;
    int fd6_;
    bool ping6_;
};

// A raw ICMPv6 socket sees neighbour discovery and every other ICMPv6
// message; only echo replies are of interest. The kernel fills in the
// ICMPv6 checksum itself (it covers a pseudo-header the sender never sees).
int OpenIcmp6(bool& ping) {
    ping = false;
    int fd = ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (fd >= 0) {
        icmp6_filter filter;
        ICMP6_FILTER_SETBLOCKALL(&filter);
        ICMP6_FILTER_SETPASS(kIcmp6EchoReply, &filter);
        ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
        return fd;
    }
    // Without CAP_NET_RAW, a ping socket where net.ipv4.ping_group_range
    // admits the process's group.
    fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (fd >= 0) {
        // Bound once, so the identifier it uses is fixed for the thread's life.
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        ::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any);
        ping = true;
    }
    return fd;
}

} // namespace

std::unique_ptr<IcmpSocket> OpenIcmpSocket(long* errorCode) {
    int fd4 = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (errorCode) *errorCode = fd4 < 0 ? WinsockErrorFromErrno(errno) : 0;
    bool ping6 = false;
    int fd6 = OpenIcmp6(ping6);
    return std::make_unique<KernelIcmpSockets>(fd4, fd6, ping6);
}

} // namespace wdl
