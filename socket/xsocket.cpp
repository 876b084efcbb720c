#include "socket/xsocket.h"

#include "platform/resolver.h"
#include "platform/winsock_error.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace wdl::tethra {

namespace {

void closeSocket(int& fd) {
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    fd = -1;
}

bool readableWithin(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

bool readableNow(int fd) {
    return readableWithin(fd, 0);
}

constexpr int kReceiveFirstWaitMs = 10;
constexpr int kReceiveNextWaitMs = 1;

} // namespace

CXSocket::CXSocket() : CWorkerThread("CXSocket", std::chrono::milliseconds(3000)) {}

CXSocket::~CXSocket() {
    StopListening();
    Join();
    std::lock_guard<std::mutex> lock(mutex_);
    closeSocket(connected_);
    closeSocket(listening_);
}

void CXSocket::ResetLastError() {
    lastError_.store(0);
    SetLastSocketError(0);
}

void CXSocket::Fail() {
    lastError_.store(SetLastSocketErrorFromErrno());
}

int32_t CXSocket::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

int CXSocket::ConnectedSocket() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

int CXSocket::ListeningPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (listening_ < 0) return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(listening_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

void CXSocket::CloseConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeSocket(connected_);
    if (state_ == Connected) state_ = Disconnected;
}

void CXSocket::Connect(const std::string& host, int port) {
    ResetLastError();
    if (host.empty()) {
        SetLastError(kErrMissingArgument);
        return;
    }
    CloseConnection();

    // Every address of the host, IPv4 ones first; the first that accepts
    // the connection is used, and the last failure is the one reported.
    std::vector<NetAddress> addresses;
    if (long code = ResolveAddresses(host, addresses); code != 0) {
        SetLastSocketError(int(code));
        SetLastError(int32_t(code));
        return;
    }
    int fd = -1;
    for (const NetAddress& address : addresses) {
        fd = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            Fail();
            continue;
        }
        sockaddr_storage addr;
        socklen_t len = address.ToSockaddr(uint16_t(port), addr);
        if (ConnectWithDeadline(fd, reinterpret_cast<sockaddr*>(&addr), len,
                                connectLimitMs_.load()) == 0)
            break;
        Fail();
        closeSocket(fd);
    }
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = fd;
    state_ = Connected;
    telnet_.Reset();
}

void CXSocket::Disconnect() {
    ResetLastError();
    CloseConnection();
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = Disconnected;
}

void CXSocket::StartListening(int port) {
    ResetLastError();
    if (State() != Disconnected || IsRunning()) {
        SetLastError(kErrNotDisconnected);
        return;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail();
        return;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 10) != 0) {
        Fail();
        closeSocket(fd);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listening_ = fd;
        state_ = Listening;
    }
    stopRequested_ = false;
    // The queue takes posts as soon as the thread is started, so the accept
    // request needs no grace period before it is queued.
    Start();
    Post(AcceptOne);
}

void CXSocket::OnMessage(int message) {
    if (message != AcceptOne) return;
    int listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener = listening_;
    }
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    int err = errno;
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd >= 0) {
        closeSocket(connected_);
        connected_ = fd;
        state_ = Connected;
        telnet_.Reset();
    } else {
        if (!stopRequested_) lastError_.store(WinsockErrorFromErrno(err));
        state_ = Disconnected;
    }
    StopSelf();
}

void CXSocket::OnExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeSocket(listening_);
    if (state_ == Listening) state_ = Disconnected;
}

void CXSocket::StopListening() {
    ResetLastError();
    if (!IsRunning()) {
        SetLastError(kErrNotListening);
        return;
    }
    stopRequested_ = true;
    RequestStop();
    // A blocked accept cannot see the stop flag: shutting the listening
    // socket down makes accept return at once (EINVAL), so a listener that
    // never receives a connection ends here too.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
    }
    WaitForEnd(std::chrono::milliseconds(5000));
    Join();
}

bool CXSocket::HasData() {
    ResetLastError();
    int fd = ConnectedSocket();
    return fd >= 0 && readableNow(fd);
}

void CXSocket::Send(const uint8_t* data, size_t size) {
    int fd = ConnectedSocket();
    if (fd < 0) {
        SetLastError(WSAENOTSOCK);
        return;
    }
    size_t sent = 0;
    while (sent < size) {
        size_t piece = std::min(size - sent, kBufferSize);
        ssize_t n = ::send(fd, data + sent, piece, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail();
            CloseConnection();
            return;
        }
        sent += size_t(n);
    }
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

size_t CXSocket::Receive(uint8_t* buffer, size_t capacity) {
    int fd = ConnectedSocket();
    if (fd < 0) {
        SetLastError(WSAENOTSOCK);
        return 0;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReceiveSliceMs);
    // The first look gives bytes in flight up to 10 ms to arrive; once some
    // came, the call takes what follows without a pause and returns as soon
    // as nothing more is ready, so a reply costs its transfer, not fixed
    // sleeps.
    int waitMs = kReceiveFirstWaitMs;
    size_t got = 0;
    while (got < capacity && std::chrono::steady_clock::now() < end) {
        if (!readableWithin(fd, waitMs)) break;
        waitMs = kReceiveNextWaitMs;
        ssize_t n = ::recv(fd, buffer + got, capacity - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (got == 0) {
                Fail();
                CloseConnection();
            }
            break;
        }
        if (n == 0) break; // the peer closed; what arrived stays
        got += size_t(n);
    }
    return got;
}

std::string CXSocket::Filter(const uint8_t* data, size_t size) {
    std::string text, answer;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i)
        telnet_.Feed(data[i], text, answer);
    int fd = ConnectedSocket();
    if (!answer.empty() && fd >= 0) {
        // Answers never block: a server that negotiates without reading our
        // replies must not stall the caller, so a full send buffer drops them.
        ssize_t n = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)n;
    }
    return text;
}

} // namespace wdl::tethra
