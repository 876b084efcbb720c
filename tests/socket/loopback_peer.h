// A scripted TCP peer on 127.0.0.1 for exact dialogues and faults a real
// server will not produce: it accepts one connection and runs a script on
// it in its own thread. Helpers read what the client sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace wdl::test {

class LoopbackPeer {
  public:
    using Script = std::function<void(int fd)>;

    explicit LoopbackPeer(Script script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            // A pending connection is served even when the peer is being
            // dropped already: the client may have connected and gone.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            pollfd p{listener_, POLLIN, 0};
            while (::poll(&p, 1, 50) == 0) {
                if (stop_ || std::chrono::steady_clock::now() > end) return;
            }
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            ::close(fd);
        });
    }
    ~LoopbackPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

    // Reads until `want` bytes arrived, the peer closed or `timeoutMs` passed.
    static std::string Read(int fd, size_t want, int timeoutMs = 5000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < want) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               end - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want - got.size()), 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }
    static void Write(int fd, const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace wdl::test
