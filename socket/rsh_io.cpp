/*
 * Two helpers for the remote shell client. BindReservedPort tries the reserved range from the top
 * down until a bind works. ReadPiece gathers bytes from a socket until a deadline fixed when it
 * starts, with an optional abort flag for the error stream thread.
 */
#include "socket/rsh_io.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace wdl::tethra {

int BindReservedPort(int fd) {
    for (int port = 1023; port >= 513; --port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(uint16_t(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return port;
        // Any other failure, such as having no right to reserved ports, ends the search at once.
        if (errno != EADDRINUSE) return -1;
    }
    errno = EADDRINUSE;
    return -1;
}

ssize_t ReadPiece(int fd, char* buffer, size_t capacity, int timeoutMs,
                  const std::atomic<bool>* abort) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < capacity) {
        if (abort && abort->load()) break;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 0);
        if (ready < 0 && errno != EINTR) return -1;
        if (ready <= 0) {
            if (Clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ssize_t n = ::recv(fd, buffer + got, capacity - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break; // the server closed the stream
        got += size_t(n);
        // Only the piece's first byte is tested, so a leading zero ends the read right after the
        // receive that brought it, along with any bytes that came in the same receive.
        if (buffer[0] == 0) break; // the status byte: the command has started
        if (Clock::now() >= end) break;
    }
    return ssize_t(got);
}

} // namespace wdl::tethra
