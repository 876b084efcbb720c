#include "platform/connect_deadline.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace wdl {

namespace {

bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

// Waits until the pending connect has finished or the deadline passed;
// returns the connect's own result as connect would.
int AwaitConnect(int fd, std::chrono::steady_clock::time_point end) {
    using namespace std::chrono;
    for (;;) {
        auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) continue; // the loop head turns this into ETIMEDOUT
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
        return 0;
    }
}

} // namespace

int ConnectWithDeadline(int fd, const sockaddr* addr, socklen_t len, int limitMs) {
    if (limitMs <= 0) {
        int rc;
        do
            rc = ::connect(fd, addr, len);
        while (rc != 0 && errno == EINTR);
        return rc;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    if (!SetNonBlocking(fd, true)) return -1;
    int rc = ::connect(fd, addr, len);
    if (rc != 0 && (errno == EINPROGRESS || errno == EINTR)) rc = AwaitConnect(fd, end);
    int saved = errno;
    // The callers read and write with blocking calls.
    SetNonBlocking(fd, false);
    errno = saved;
    return rc;
}

} // namespace wdl
