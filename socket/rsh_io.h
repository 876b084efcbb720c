// Socket helpers of the remote shell client: reserved-port binding and the
// timed read both of its streams use.
#pragma once

#include <atomic>
#include <cstddef>
#include <sys/types.h>

namespace wdl::tethra {

// The rsh server trusts only clients on reserved ports: the client binds
// from 1023 down, one port at a time while the port is in use, not below
// 513. Returns the port, or -1 with errno set (EADDRINUSE when all were
// taken).
int BindReservedPort(int fd);

// One read of the remote shell protocol: collects bytes into `buffer` until
// the server closes the stream, the first byte read is zero (the server's
// success status), the buffer is full, or `timeoutMs` have passed since the
// read began. Readiness is polled without blocking, with 10 ms sleeps.
// Returns the byte count (0 when the server closed or nothing came in time),
// or -1 on a receive failure with errno set. `abort`, when given, ends the
// wait early.
ssize_t ReadPiece(int fd, char* buffer, size_t capacity, int timeoutMs,
                  const std::atomic<bool>* abort = nullptr);

} // namespace wdl::tethra
