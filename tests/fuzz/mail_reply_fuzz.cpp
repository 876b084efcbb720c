// The SMTP/NNTP reply reader on whatever a hostile server sends: the bytes
// go through a local socket pair (no network), replies are read one after
// another until the stream ends, and no reply or list of continuation lines
// grows past the reader's fixed bounds.
#include "mail/line_reader.h"
#include "mail/transport.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace wdl::mail;
using wdl::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A socket buffer holds the default -max_len many times over; a longer
    // input would block the write below.
    if (size > 65536) return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::write(fds[1], data + sent, size - sent);
        if (n <= 0) break;
        sent += size_t(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    Transport t = Transport::Borrow(fds[0]);
    std::string reply;
    std::vector<std::string> earlier;
    // Each Line consumes at least one byte, so the stream ends within `size`
    // replies; the bound only guards against a reader that stops consuming.
    for (size_t i = 0; i <= size; ++i) {
        ReadStatus st = ReadReply(t, std::chrono::milliseconds(1000), reply, &earlier);
        Require(reply.size() <= kReplyBufferSize, "a reply fits the reply buffer");
        Require(earlier.size() <= kMaxKeptLines, "continuation lines are bounded");
        Require(st != ReadStatus::Timeout, "a closed stream never times out");
        if (st != ReadStatus::Line) break;
    }
    DiscardPending(t, std::chrono::milliseconds(100));
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
