// CXSocket: the socket engine shared by the Socket and WOL objects. It owns
// the connected and the listening socket, the connection state, the last
// error and the Telnet filter state. Its worker thread exists only while
// listening: it accepts the one connection and then ends itself.
#pragma once

#include "socket/connect_deadline.h"
#include "socket/telnet_filter.h"
#include "socket/worker_thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace wdl::tethra {

// Component error codes; anything else in LastError is a Winsock number.
enum TethraError : int32_t {
    kErrNone = 0,
    kErrMissingArgument = 1,
    kErrTooLong = 5,
    kErrNoByte = 6,
    kErrNotDisconnected = 7,
    kErrNotListening = 8,
};

inline constexpr size_t kBufferSize = 16384;
// A receive call reads what keeps arriving for at most this long; the rest
// waits for the next call, so a peer that trickles bytes cannot hold it.
inline constexpr int kReceiveSliceMs = 250;

class CXSocket : private CWorkerThread {
  public:
    enum ConnState : int32_t { Disconnected = 1, Listening = 2, Connected = 3 };

    CXSocket();
    ~CXSocket() override;

    int32_t LastError() const { return lastError_.load(); }
    void SetLastError(int32_t code) { lastError_.store(code); }
    // Clears the last error and the thread's socket error with it.
    void ResetLastError();
    int32_t State() const;

    void Connect(const std::string& host, int port);
    // How long Connect waits for the peer (milliseconds; 0 or less: as long
    // as the kernel retries).
    void SetConnectTimeLimit(int ms) { connectLimitMs_.store(ms); }
    int ConnectTimeLimit() const { return connectLimitMs_.load(); }
    void Disconnect();
    void StartListening(int port);
    void StopListening();
    bool HasData();
    // Sends every byte, in pieces of at most kBufferSize.
    void Send(const uint8_t* data, size_t size);
    // Reads what is available now, up to `capacity` bytes, for at most
    // kReceiveSliceMs while bytes keep arriving.
    size_t Receive(uint8_t* buffer, size_t capacity);
    // Passes received bytes through the Telnet filter and sends its answers.
    std::string Filter(const uint8_t* data, size_t size);

    // The local port of the listening socket (0 when none): lets a caller
    // that asked for port 0 learn which one it got.
    int ListeningPort() const;

  private:
    enum Request { AcceptOne = 1 };
    void OnMessage(int message) override;
    void OnExit() override;
    int ConnectedSocket() const;
    void CloseConnection();
    void Fail(); // records errno as last error

    mutable std::mutex mutex_; // guards the sockets and the state
    int connected_ = -1;
    int listening_ = -1;
    int32_t state_ = Disconnected;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int32_t> lastError_{0};
    std::atomic<int> connectLimitMs_{kDefaultConnectTimeLimitMs};
    CTelnetFilter telnet_;
};

} // namespace wdl::tethra
