#include "platform/icmp.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wdl {

namespace {

// Socket and resolver failures in Winsock numbers. Only the codes these calls
// can produce are listed; anything else passes through as its errno value.
long SocketErrorCode(int err) {
    switch (err) {
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EPERM:
    case EACCES:
        return 10013;
    case EFAULT:
        return 10014;
    case EINVAL:
        return 10022;
    case EMFILE:
    case ENFILE:
        return 10024;
    case EAGAIN:
        return 10035;
    case EMSGSIZE:
        return 10040;
    case EPROTONOSUPPORT:
        return 10043;
    case ESOCKTNOSUPPORT:
        return 10044;
    case EOPNOTSUPP:
        return 10045;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return err;
    }
}

long ResolverErrorCode(int eai, int err) {
    switch (eai) {
    case EAI_NONAME:
        return 11001; // host not found
    case EAI_AGAIN:
        return 11002; // try again
#ifdef EAI_NODATA
    case EAI_NODATA:
        return 11004; // valid name, no address
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return 11004;
#endif
    case EAI_MEMORY:
        return 10055;
    case EAI_SYSTEM:
        return SocketErrorCode(err);
    default:
        return 11003; // non-recoverable failure
    }
}

class RawIcmpSocket : public IcmpSocket {
  public:
    explicit RawIcmpSocket(int fd) : fd_(fd) {}
    ~RawIcmpSocket() override { Close(); }

    bool IsOpen() const override { return fd_ >= 0; }

    long SendTo(uint32_t address, const uint8_t* data, size_t length) override {
        if (fd_ < 0) return SocketErrorCode(EBADF);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = 0;
        to.sin_addr.s_addr = address;
        ssize_t n = ::sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n < 0) return SocketErrorCode(errno);
        return 0;
    }

    int WaitReadable(uint32_t timeoutMs) override {
        if (fd_ < 0) return -1;
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, int(timeoutMs));
        if (r < 0) return errno == EINTR ? 0 : -1;
        return r > 0 ? 1 : 0;
    }

    long Receive(uint8_t* buffer, size_t capacity) override {
        if (fd_ < 0) return -1;
        // Non-blocking: readiness was already seen, and a datagram that
        // vanished in between must not stall the thread.
        ssize_t n = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
        return n < 0 ? -1 : long(n);
    }

    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

} // namespace

std::unique_ptr<IcmpSocket> OpenIcmpSocket(long* errorCode) {
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (errorCode) *errorCode = fd < 0 ? SocketErrorCode(errno) : 0;
    return std::make_unique<RawIcmpSocket>(fd);
}

long ResolveIPv4(const std::string& host, uint32_t* address) {
    // The lookup works on a fixed-size copy: a longer name is cut.
    std::string name = host.substr(0, kIcmpHostNameMax);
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
    errno = 0;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) return ResolverErrorCode(rc, errno);
    long result = 11001;
    for (addrinfo* a = found; a; a = a->ai_next) {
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
