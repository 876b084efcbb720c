/*
 * Wraps one nonblocking socket with an optional OpenSSL session on top. Attach takes ownership of
 * a socket and Borrow only uses one; StartTls layers a session over it, and from then on Receive,
 * SendAll and WaitReadable go through that session. Every wait is a poll bounded by a deadline
 * from the platform clock. Every OpenSSL call that may write runs under SigpipeGuard. dropTls
 * releases the session and its context reference, and Close also closes a socket it owns.
 */
#include "mail/transport.h"

#include "mail/tls_context.h"

#include "platform/clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wdl::mail {

namespace {

// Polls for `events` for at most `ms`; 1 ready, 0 timeout, -1 error.
int pollFor(int fd, short events, int64_t ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        // A negative time polls once without waiting. After EINTR the same ms is waited again in
        // full.
        int rc = ::poll(&p, 1, int(ms < 0 ? 0 : ms));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return rc;
        // POLLERR and POLLHUP count as ready, so the following read or write reports the failure
        // itself.
        if (p.revents & POLLNVAL) return -1;
        return 1;
    }
}

int64_t msLeft(uint64_t deadline) {
    uint64_t now = Clock::get().tickMs();
    // Saturates at 0, so a passed deadline does not wrap the unsigned difference into a huge wait.
    return now >= deadline ? 0 : int64_t(deadline - now);
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE when the
// peer has gone; a library must not kill its host for that. The signal is
// blocked in this thread while OpenSSL writes and a SIGPIPE raised
// meanwhile is taken off again.
class SigpipeGuard {
  public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending before the guard is left for the thread; only one raised under
        // the guard is taken off.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            timespec zero{};
            // A zero timeout collects pending SIGPIPEs without waiting. This must come before the
            // old mask is restored, or the signal would be delivered.
            while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t pipe_, old_;
    bool wasPending_ = false;
};

bool isAddressLiteral(const std::string& host) {
    in_addr a4{};
    in6_addr a6{};
    // An IP literal gets no SNI name and is verified as an address rather than as a host name.
    return inet_pton(AF_INET, host.c_str(), &a4) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

} // namespace

Transport::~Transport() {
    // A borrowed socket keeps its descriptor; only the TLS session on it is released.
    if (owned_)
        Close();
    else
        dropTls();
}

Transport::Transport(Transport&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_), ssl_(other.ssl_), ctx_(other.ctx_) {
    // Emptying the source makes its destructor release nothing, so the socket and the session are
    // released only once.
    other.fd_ = -1;
    other.ssl_ = nullptr;
    other.ctx_ = nullptr;
}

void Transport::Attach(int fd) {
    Close();
    fd_ = fd;
    owned_ = true;
    int flags = ::fcntl(fd, F_GETFL);
    // Nonblocking mode makes every read and write wait through poll with a deadline instead of
    // blocking past the timeout.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // Every command goes out whole in one send, but the TLS handshake
    // writes its closing records one by one: with Nagle's algorithm the
    // last of them would wait for the peer's delayed acknowledgement.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Transport Transport::Borrow(int fd) {
    Transport t;
    t.fd_ = fd;
    t.owned_ = false;
    return t;
}

void Transport::dropTls() {
    if (ssl_) {
        SigpipeGuard guard;
        SSL_shutdown(ssl_); // close_notify; the peer's answer is not awaited
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (ctx_) {
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
    }
    // Leaves no stale error behind for the next TlsErrorReason.
    ERR_clear_error();
}

void Transport::Close() {
    if (fd_ < 0) return;
    dropTls();
    if (owned_) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
    }
    fd_ = -1;
}

TlsOutcome Transport::StartTls(const TlsOptions& options, std::chrono::milliseconds timeout,
                               std::string& reason) {
    reason.clear();
    // A repeated StartTls first releases the previous session and its context reference.
    dropTls();
    ERR_clear_error();
    ctx_ = TlsClientContext(options.verify, options.caFile, reason);
    // With verification on, a context that cannot be made, such as one with an unreadable caFile,
    // counts as a Verify failure; without verification it counts as a handshake failure.
    if (!ctx_) return options.verify ? TlsOutcome::Verify : TlsOutcome::Handshake;
    ssl_ = SSL_new(ctx_);
    if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) {
        reason = TlsErrorReason();
        dropTls();
        return TlsOutcome::Handshake;
    }
    const bool literal = isAddressLiteral(options.serverName);
    if (!literal && !options.serverName.empty())
        SSL_set_tlsext_host_name(ssl_, options.serverName.c_str());
    if (options.verify) {
        if (literal)
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), options.serverName.c_str());
        else
            SSL_set1_host(ssl_, options.serverName.c_str());
    }
    const uint64_t deadline = Clock::get().tickMs() + uint64_t(timeout.count());
    for (;;) {
        int rc;
        {
            SigpipeGuard guard;
            rc = SSL_connect(ssl_);
        }
        if (rc == 1) return TlsOutcome::Ok;
        int err = SSL_get_error(ssl_, rc);
        // WANT_READ or WANT_WRITE retries SSL_connect once the socket is ready, within the time
        // left before the single deadline.
        short events = err == SSL_ERROR_WANT_READ    ? POLLIN
                       : err == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                     : 0;
        if (events) {
            int64_t left = msLeft(deadline);
            if (left > 0 && pollFor(fd_, events, left) > 0) continue;
            reason = "no TLS handshake within the reply timeout";
            dropTls();
            return TlsOutcome::Handshake;
        }
        // The verify result is checked before the error queue, so a rejected certificate reports
        // Verify with the X.509 reason instead of a generic handshake error.
        long verdict = SSL_get_verify_result(ssl_);
        if (options.verify && verdict != X509_V_OK) {
            reason = X509_verify_cert_error_string(verdict);
            dropTls();
            return TlsOutcome::Verify;
        }
        reason = TlsErrorReason();
        if (reason.empty())
            reason = err == SSL_ERROR_SYSCALL
                         ? "the server closed the connection during the handshake"
                         : "the handshake failed";
        dropTls();
        return TlsOutcome::Handshake;
    }
}

int Transport::WaitReadable(int64_t ms) {
    if (fd_ < 0) return -1;
    // Bytes OpenSSL has already decrypted sit in its buffer rather than in the socket, so poll
    // alone would wait even though data is ready.
    if (ssl_ && SSL_pending(ssl_) > 0) return 1;
    return pollFor(fd_, POLLIN, ms);
}

ssize_t Transport::Receive(char* buf, size_t size) {
    if (fd_ < 0) return -1;
    if (!ssl_) {
        ssize_t n = ::recv(fd_, buf, size, MSG_DONTWAIT);
        // -2 means wait and try again, -1 a failure, and 0 that the peer closed.
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
        return n;
    }
    int n;
    {
        SigpipeGuard guard; // a read may answer a key update
        // SSL_read takes an int, so a read is capped at 1 GiB.
        n = SSL_read(ssl_, buf, int(size > 1 << 30 ? 1 << 30 : size));
    }
    if (n > 0) return n;
    switch (SSL_get_error(ssl_, n)) {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE:
        return -2;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_SYSCALL:
        ERR_clear_error();
        return errno == 0 ? 0 : -1; // a close without close_notify
    default:
        ERR_clear_error();
        return -1;
    }
}

bool Transport::SendAll(const char* data, size_t size, std::chrono::milliseconds timeout) {
    if (fd_ < 0) return false;
    // One deadline covers the whole buffer, however many writes it takes.
    const uint64_t deadline = Clock::get().tickMs() + uint64_t(timeout.count());
    while (size > 0) {
        short waitFor = 0;
        if (ssl_) {
            int n;
            {
                SigpipeGuard guard;
                n = SSL_write(ssl_, data, int(size > 1 << 30 ? 1 << 30 : size));
            }
            if (n > 0) {
                data += n;
                size -= size_t(n);
                continue;
            }
            int err = SSL_get_error(ssl_, n);
            // After WANT_WRITE or WANT_READ, the same pointer and size are passed again on the
            // next round. WANT_READ means the session must read before it can write.
            if (err == SSL_ERROR_WANT_WRITE)
                waitFor = POLLOUT;
            else if (err == SSL_ERROR_WANT_READ)
                waitFor = POLLIN;
            else {
                ERR_clear_error();
                return false;
            }
        } else {
            // MSG_NOSIGNAL keeps a plain send from raising SIGPIPE, so no guard is needed here.
            ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A send of 0 bytes, or any error other than a full buffer, ends the transfer with
            // false.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            waitFor = POLLOUT;
        }
        int64_t left = msLeft(deadline);
        if (left <= 0 || pollFor(fd_, waitFor, left) <= 0) return false;
    }
    return true;
}

bool Transport::WaitWritable(std::chrono::milliseconds timeout) {
    // A single poll with the full timeout; true only when the socket is ready for writing.
    return fd_ >= 0 && pollFor(fd_, POLLOUT, timeout.count()) > 0;
}

} // namespace wdl::mail
