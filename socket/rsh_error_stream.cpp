/*
 * Runs the error stream on its own thread: Start launches Run, which polls the listening socket in
 * 50 ms steps until the server connects or Stop is called, accepts that one connection and hands
 * each piece read from it to the sink. Stop sets the shared stop flag, which both the accept loop
 * and ReadPiece watch, then joins the thread. Run closes both sockets itself and marks them -1, so
 * the destructor closes the listener only when Run never did.
 */
#include "socket/rsh_error_stream.h"

#include "socket/rsh_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace wdl::tethra {

namespace {
constexpr size_t kPieceSize = 2047;
constexpr int kAcceptPollMs = 50;
} // namespace

CRshErrorStream::CRshErrorStream(int listeningSocket, int timeoutMs, Sink sink)
    : listening_(listeningSocket), timeoutMs_(timeoutMs), sink_(std::move(sink)) {}

CRshErrorStream::~CRshErrorStream() {
    Stop();
    if (listening_ >= 0) ::close(listening_);
}

bool CRshErrorStream::Start() {
    try {
        thread_ = std::thread([this] { Run(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void CRshErrorStream::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void CRshErrorStream::Run() {
    // The accept waits in short polls so that a server that never connects
    // cannot keep the thread or its socket alive past the run.
    while (!stop_) {
        pollfd p{listening_, POLLIN, 0};
        if (::poll(&p, 1, kAcceptPollMs) > 0) {
            connection_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection_ >= 0) connected_ = true;
            // A ready poll leaves the loop even when accept fails; with no connection the thread
            // just closes the listener and ends.
            break;
        }
    }
    if (connection_ >= 0) {
        char buffer[kPieceSize];
        ssize_t n;
        while ((n = ReadPiece(connection_, buffer, sizeof buffer, timeoutMs_, &stop_)) > 0)
            if (sink_) sink_("STDERR: " + std::string(buffer, size_t(n)));
        ::shutdown(connection_, SHUT_RDWR);
        ::close(connection_);
        connection_ = -1;
    }
    ::shutdown(listening_, SHUT_RDWR);
    ::close(listening_);
    listening_ = -1;
    ended_ = true;
}

} // namespace wdl::tethra
