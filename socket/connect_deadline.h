// A connect that gives up after a time limit. A blocking connect waits as
// long as the kernel retries the SYN (about 134 s on Linux): far too long for
// a check thread, and longer than the 21 s callers of this component expect.
// Both the Socket engine and the remote shell client connect through here.
#pragma once

#include <sys/socket.h>

namespace wdl::tethra {

// What a connect may take unless the caller sets otherwise.
inline constexpr int kDefaultConnectTimeLimitMs = 21000;

// Connects `fd` (a blocking socket, left blocking) to `addr`. Returns 0, or
// -1 with errno set: ETIMEDOUT when `limitMs` passed first. A limit of 0 or
// less waits as long as the kernel does.
int ConnectWithDeadline(int fd, const sockaddr* addr, socklen_t len, int limitMs);

} // namespace wdl::tethra
