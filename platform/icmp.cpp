#include "platform/icmp.h"

#include "platform/winsock_error.h"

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

class RawIcmpSocket : public IcmpSocket {
  public:
    explicit RawIcmpSocket(int fd) : fd_(fd) {}
    ~RawIcmpSocket() override { Close(); }

    bool IsOpen() const override { return fd_ >= 0; }

    long SendTo(uint32_t address, const uint8_t* data, size_t length) override {
        if (fd_ < 0) return WSAEBADF;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = 0;
        to.sin_addr.s_addr = address;
        ssize_t n = ::sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n < 0) return WinsockErrorFromErrno(errno);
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
    if (errorCode) *errorCode = fd < 0 ? WinsockErrorFromErrno(errno) : 0;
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
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0) return WinsockErrorFromResolver(rc);
    long result = WSAHOST_NOT_FOUND;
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
