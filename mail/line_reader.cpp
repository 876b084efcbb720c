#include "mail/line_reader.h"

#include "mail/transport.h"
#include "platform/clock.h"

#include <cctype>
#include <cstring>

namespace wdl::mail {

namespace {

bool isContinuation(const char* line, size_t len) {
    return len >= 4 && std::isdigit((unsigned char)line[0]) &&
           std::isdigit((unsigned char)line[1]) && std::isdigit((unsigned char)line[2]) &&
           line[3] == '-';
}

} // namespace

ReadStatus ReadReply(int fd, std::chrono::milliseconds timeout, std::string& reply,
                     std::vector<std::string>* earlier) {
    Transport t = Transport::Borrow(fd);
    return ReadReply(t, timeout, reply, earlier);
}

ReadStatus ReadReply(Transport& t, std::chrono::milliseconds timeout, std::string& reply,
                     std::vector<std::string>* earlier) {
    if (earlier) earlier->clear();
    char buf[kReplyBufferSize];
    size_t used = 0;
    const uint64_t deadline = Clock::get().tickMs() + uint64_t(timeout.count());
    ReadStatus status = ReadStatus::Timeout;
    for (;;) {
        uint64_t now = Clock::get().tickMs();
        if (now >= deadline) break;
        int ready = t.WaitReadable(int64_t(deadline - now));
        if (ready == 0) break; // the whole remaining time passed
        if (ready < 0) {
            status = ReadStatus::Error;
            break;
        }
        if (used == sizeof buf) {
            status = ReadStatus::Error; // a full buffer and still no line feed
            break;
        }
        ssize_t n = t.Receive(buf + used, sizeof buf - used);
        if (n == -2) continue; // part of a TLS record, or woken for nothing
        if (n <= 0) {
            status = n == 0 ? ReadStatus::Closed : ReadStatus::Error;
            break;
        }
        used += size_t(n);
        // Continuation lines of a multi-line reply ("250-...") are passed
        // over so the reply ends at its last line, however it is split
        // into pieces; a peer that never ends one runs into the timeout.
        for (;;) {
            auto* lf = static_cast<const char*>(std::memchr(buf, '\n', used));
            if (!lf) break;
            size_t lineLen = size_t(lf - buf) + 1;
            if (!isContinuation(buf, lineLen)) {
                size_t end = lineLen - 1;
                if (end > 0 && buf[end - 1] == '\r') --end;
                reply.assign(buf, end);
                return ReadStatus::Line;
            }
            if (earlier && earlier->size() < kMaxKeptLines) {
                size_t end = lineLen - 1;
                if (end > 0 && buf[end - 1] == '\r') --end;
                earlier->emplace_back(buf, end);
            }
            std::memmove(buf, buf + lineLen, used - lineLen);
            used -= lineLen;
        }
        if (used == sizeof buf) {
            status = ReadStatus::Error;
            break;
        }
    }
    reply.assign(buf, used);
    return status;
}

void DiscardPending(Transport& t, std::chrono::milliseconds bound) {
    char buf[kReplyBufferSize];
    const uint64_t deadline = Clock::get().tickMs() + uint64_t(bound.count());
    while (Clock::get().tickMs() < deadline && t.WaitReadable(0) > 0) {
        ssize_t n = t.Receive(buf, sizeof buf);
        if (n <= 0) break; // closed, failed or nothing whole: the next read tells
    }
}

} // namespace wdl::mail
