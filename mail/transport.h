// The byte stream of one mail connection: plain TCP, or TLS over it once
// StartTls succeeded. The reply reader and the sending path go through it,
// so SMTP and NNTP keep one code path for both. The socket is non-blocking
// and every wait is a poll bounded by the caller's time limit, so a silent
// or half-speaking peer (the TLS handshake included) costs at most that.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>

struct ssl_st;
struct ssl_ctx_st;

namespace wdl::mail {

struct TlsOptions {
    bool verify = false;    // chain against the system store, and the host name
    std::string caFile;     // further trusted certificates (PEM), may be empty
    std::string serverName; // the name connected to: SNI and the name check
};

enum class TlsOutcome { Ok, Handshake, Verify };

class Transport {
  public:
    Transport() = default;
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Takes over a connected socket (and makes it non-blocking).
    void Attach(int fd);
    // Uses a socket it does not own (a reader on a bare descriptor).
    static Transport Borrow(int fd);
    Transport(Transport&& other) noexcept;

    bool isOpen() const { return fd_ >= 0; }
    bool isTls() const { return ssl_ != nullptr; }

    // Runs the client handshake; `reason` says why it failed.
    TlsOutcome StartTls(const TlsOptions& options, std::chrono::milliseconds timeout,
                        std::string& reason);

    // 1 when bytes can be received (or TLS holds decrypted ones), 0 when
    // `ms` passed, -1 on a socket error.
    int WaitReadable(int64_t ms);
    // What is there, at most `size` bytes: the count, 0 when the peer
    // closed, -1 on failure, -2 when nothing complete arrived yet.
    ssize_t Receive(char* buf, size_t size);
    // Sends everything within `timeout`; false when the socket fails or the
    // peer stops reading.
    bool SendAll(const char* data, size_t size, std::chrono::milliseconds timeout);
    bool WaitWritable(std::chrono::milliseconds timeout);

    // Ends TLS (close_notify, not awaited), shuts the socket down both ways
    // and closes it.
    void Close();

  private:
    void dropTls();

    int fd_ = -1;
    bool owned_ = true;
    ssl_st* ssl_ = nullptr;
    ssl_ctx_st* ctx_ = nullptr;
};

} // namespace wdl::mail
