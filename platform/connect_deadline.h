// A connect that gives up after a time limit. A blocking connect waits as
// long as the kernel retries the SYN (about 134 s on Linux): far too long for
// a check thread. The Socket engine, the remote shell client and the probe
// before a remote service manager's RPC connect go through here.
#pragma once

#include <sys/socket.h>

namespace wdl {

// Connects `fd` (a blocking socket, left blocking) to `addr`. Returns 0, or
// -1 with errno set: ETIMEDOUT when `limitMs` passed first. A limit of 0 or
// less waits as long as the kernel does.
int ConnectWithDeadline(int fd, const sockaddr* addr, socklen_t len, int limitMs);

} // namespace wdl
