// The error stream of a remote shell run: the server connects back to a
// socket the client listens on and sends the command's error output there.
// A thread of its own accepts that one connection and copies what arrives to
// a sink (the process's standard error, each piece prefixed "STDERR: ").
//
// The thread ends on its own when the stream ends; Stop ends it at once
// whether or not the server ever connected, so no thread or socket outlives
// the run.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace wdl::tethra {

class CRshErrorStream {
  public:
    using Sink = std::function<void(const std::string& text)>;

    // Takes ownership of the listening socket.
    CRshErrorStream(int listeningSocket, int timeoutMs, Sink sink);
    ~CRshErrorStream();
    CRshErrorStream(const CRshErrorStream&) = delete;
    CRshErrorStream& operator=(const CRshErrorStream&) = delete;

    // False when the thread could not be started.
    bool Start();
    bool Connected() const { return connected_.load(); }
    bool Ended() const { return ended_.load(); }
    // Ends the wait or the reading and joins the thread.
    void Stop();

  private:
    void Run();

    int listening_;
    int connection_ = -1;
    const int timeoutMs_;
    Sink sink_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace wdl::tethra
