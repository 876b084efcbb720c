/*
 * Runs one rsh command on a host and collects what it prints. Run resolves the host, finds the
 * shell service port, opens the command socket bound through BindReservedPort and, when it can, a
 * listening socket for the server's error stream. It then sends the request and reads output into
 * stdOut_ until the server closes, a read fails, the run limit passes or the text is full. The
 * error stream is handled by a CRshErrorStream, which owns the listening socket from its creation.
 * Run waits for it only after the command socket is closed. A failure puts its fixed text, with
 * the socket error when there is one, into stdErr_.
 */
#include "socket/rsh_engine.h"

#include "platform/winsock_error.h"
#include "socket/rsh_io.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace wdl::tethra {

namespace {

// The texts a failed run leaves in StdErr.
constexpr const char* kInvalidHost = "Invalid host name";
constexpr const char* kNoShellPort = "cannot determine port number for the rsh client";
constexpr const char* kNoSocket = "Cannot allocate socket for the rsh client";
constexpr const char* kNoStderrSocket = "Cannot create stderr socket";
constexpr const char* kCannotListen = "Cannot listen";
constexpr const char* kCannotConnect = "Unable to connect to remote computer";
constexpr const char* kNoThread = "Unable to start thread";
constexpr const char* kSendFailed = "Error sending Command";
constexpr const char* kReceiveFailed = "Unable to Receive";

// Size of the read buffer: each ReadPiece call takes at most this many bytes.
constexpr size_t kPieceSize = 2047;

// A socket closed on every way out of the run.
struct OwnedSocket {
    int fd = -1;
    OwnedSocket() = default;
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() { Close(); }
    // Shuts down both directions before closing, then sets fd to -1, so a second Close or the
    // destructor does nothing.
    void Close() {
        if (fd >= 0) {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
        fd = -1;
    }
    // Hands the descriptor to a new owner; this object will not close it afterwards.
    int Release() {
        int f = fd;
        fd = -1;
        return f;
    }
};

bool ResolveHost(const std::string& host, in_addr& out) {
    // A dotted address is parsed directly and needs no resolver. Otherwise the first IPv4 result
    // is taken.
    if (inet_aton(host.c_str(), &out)) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        // A resolver that reports success but gives no result is recorded as a name-not-found
        // error.
        SetLastSocketError(WinsockErrorFromResolver(rc ? rc : EAI_NONAME));
        return false;
    }
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

int TcpProtocolNumber() {
    protoent entry{}, *found = nullptr;
    char buffer[1024];
    if (getprotobyname_r("tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->p_proto;
    // When the protocol database has no entry, the fixed number 6 is used.
    return 6;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL stops a peer that has closed from raising SIGPIPE. A send that returns 0
        // counts as a failure, so the loop cannot spin without progress.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

} // namespace

int CXRSh::SystemServicePort(const std::string& service, const std::string& proto) {
    servent entry{}, *found = nullptr;
    char buffer[1024];
    if (getservbyname_r(service.c_str(), proto.c_str(), &entry, buffer, sizeof buffer, &found) !=
            0 ||
        !found)
        return -1;
    // s_port is in network byte order. The result is -1 when the service is unknown.
    return ntohs(uint16_t(found->s_port));
}

void CXRSh::WriteToStandardError(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // Best effort only: a write error stops the text, and nothing is reported.
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

CXRSh::CXRSh() : lookup_(&CXRSh::SystemServicePort), sink_(&CXRSh::WriteToStandardError) {}

void CXRSh::ClearTexts() {
    stdOut_.clear();
    stdErr_.clear();
}

void CXRSh::RecordError(const char* message) {
    // The socket error is added when it is nonzero and then reset to 0, so a later record does not
    // repeat it.
    int code = LastSocketError();
    if (code == 0)
        stdErr_ = message;
    else
        stdErr_ = std::string(message) + " (Socket Error: " + WinsockErrorTextOrNumber(code) + ")";
    SetLastSocketError(0);
}

void CXRSh::AppendOutput(const char* data, size_t size) {
    // stdOut_ never grows beyond kTextSize. For example, with 10 bytes of room left, a piece of
    // 2047 bytes adds only 10.
    size_t room = kTextSize - stdOut_.size();
    stdOut_.append(data, std::min(size, room));
}

void CXRSh::Run(const std::string& host, const std::string& userName, const std::string& command,
                int32_t timeOutMs) {
    ClearTexts();
    SetLastSocketError(0);
    // A time-out below kMinTimeOutMs is raised to it.
    const int timeout = std::max(timeOutMs, kMinTimeOutMs);
    using SteadyClock = std::chrono::steady_clock;
    const bool limited = runLimitMs_ > 0;
    const auto runEnd = SteadyClock::now() + std::chrono::milliseconds(limited ? runLimitMs_ : 0);
    // What is left of the run for a wait of `ms`; the wait as asked when
    // the run has no limit.
    auto within = [&](int ms) {
        // Example: with a limit and 500 ms left, within(3000) gives 500. Once the limit has
        // passed, it gives 0.
        if (!limited) return ms;
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(runEnd - SteadyClock::now())
                .count();
        return int(std::max<int64_t>(0, std::min<int64_t>(ms, left)));
    };

    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    if (!ResolveHost(host, remote.sin_addr)) return RecordError(kInvalidHost);

    // A missing lookup function, or a port outside 1 to 65535, ends the run. The socket error is
    // cleared first, so the text has no error suffix.
    int port = lookup_ ? lookup_("shell", "tcp") : -1;
    if (port <= 0 || port > 65535) {
        SetLastSocketError(0);
        return RecordError(kNoShellPort);
    }
    remote.sin_port = htons(uint16_t(port));
    const int protocol = TcpProtocolNumber();

    OwnedSocket main;
    main.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (main.fd < 0 || BindReservedPort(main.fd) < 0) {
        SetLastSocketErrorFromErrno();
        return RecordError(kNoSocket);
    }
    int on = 1;
    ::setsockopt(main.fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Closing this socket can block for up to 60 seconds while unsent data is delivered.
    linger lingerOn{1, 60};
    ::setsockopt(main.fd, SOL_SOCKET, SO_LINGER, &lingerOn, sizeof lingerOn);

    // The error stream is optional: without it the run goes on and the
    // server is told port 0.
    OwnedSocket errorListener;
    int errorPort = 0;
    errorListener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (errorListener.fd >= 0) errorPort = BindReservedPort(errorListener.fd);
    // This failure leaves its text in stdErr_ while the run goes on. A later failure replaces the
    // text, but a successful run does not.
    if (errorListener.fd < 0 || errorPort < 0) {
        SetLastSocketErrorFromErrno();
        RecordError(kNoStderrSocket);
        errorListener.Close();
        errorPort = 0;
    } else {
        ::setsockopt(errorListener.fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        linger lingerOff{0, 0};
        ::setsockopt(errorListener.fd, SOL_SOCKET, SO_LINGER, &lingerOff, sizeof lingerOff);
        // Unlike a failure to create or bind the socket, a failed listen ends the whole run.
        if (::listen(errorListener.fd, 5) != 0) {
            SetLastSocketErrorFromErrno();
            return RecordError(kCannotListen);
        }
    }

    if (ConnectWithDeadline(main.fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote,
                            connectLimitMs_) != 0) {
        SetLastSocketErrorFromErrno();
        return RecordError(kCannotConnect);
    }

    std::unique_ptr<CRshErrorStream> errorStream;
    if (errorListener.fd >= 0) {
        // The listener goes to the error stream, so only CRshErrorStream closes it from here on.
        errorStream = std::make_unique<CRshErrorStream>(errorListener.Release(), timeout, sink_);
        if (!errorStream->Start()) return RecordError(kNoThread);
    }

    // The request is built from NUL-terminated fields: the error port in decimal, the user name
    // twice, then the command. For example, port 0, user "u" and command "ls" give
    // "0\0u\0u\0ls\0".
    std::string request = std::to_string(errorPort);
    for (const std::string* part : {&userName, &userName, &command}) {
        request.push_back('\0');
        request += *part;
    }
    request.push_back('\0');
    if (!SendAll(main.fd, request)) {
        SetLastSocketErrorFromErrno();
        return RecordError(kSendFailed);
    }

    char buffer[kPieceSize];
    bool first = true;
    for (;;) {
        const int wait = within(timeout);
        if (limited && wait <= 0) break; // the run limit: as if the server closed
        ssize_t n = ReadPiece(main.fd, buffer, sizeof buffer, wait);
        if (n < 0) {
            SetLastSocketErrorFromErrno();
            RecordError(kReceiveFailed);
            break;
        }
        if (n == 0) break;
        const char* data = buffer;
        size_t size = size_t(n);
        // A leading zero byte is removed from the first piece only. Any other first byte stays in
        // the output.
        if (first && data[0] == 0) {
            ++data;
            --size;
        }
        first = false;
        AppendOutput(data, size);
        // Output beyond the text's capacity is dropped; a server that keeps
        // sending cannot hold the caller once there is nowhere to put it.
        if (stdOut_.size() >= kTextSize) break;
    }
    // The command socket is closed before the wait for the error stream, so the server sees it
    // closed while Run waits.
    main.Close();

    if (errorStream) {
        // An error stream the server opened is read to its end, within the
        // script time-out once the output is complete; one it never opened
        // is given up at once.
        if (errorStream->Connected()) {
            // The wait is clipped by the run limit through within. It is polled every 50 ms until
            // the stream ends or the time runs out.
            auto end =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(within(timeout));
            while (!errorStream->Ended() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        errorStream->Stop();
    }
}

} // namespace wdl::tethra
