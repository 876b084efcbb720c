// The reply side of the line-oriented mail protocols (SMTP, NNTP): a reply
// is read into a fixed buffer until its first line feed arrives, within a
// time limit, so a peer that sends no line feed, too much, or nothing at all
// costs at most the timeout and never more memory than the buffer.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace wdl::mail {

inline constexpr size_t kReplyBufferSize = 1024;

enum class ReadStatus {
    Line,    // a line feed arrived; the text before it is the reply
    Timeout, // nothing complete within the time limit
    Closed,  // the peer closed the connection
    Error,   // the socket failed, or the buffer filled without a line feed
};

// At most this many continuation lines of one reply are kept for the caller
// (an EHLO reply lists its extensions in them); later ones are passed over.
inline constexpr size_t kMaxKeptLines = 64;

class Transport;

// Reads one reply from `t`: up to the line feed of its last line (the
// continuation lines of a multi-line reply are passed over). `reply`
// receives that last line without its line end, or what arrived when no
// complete reply came. `earlier`, when given, receives the continuation
// lines before it, without their line ends.
ReadStatus ReadReply(Transport& t, std::chrono::milliseconds timeout, std::string& reply,
                     std::vector<std::string>* earlier = nullptr);
// The same on a plain socket the caller keeps.
ReadStatus ReadReply(int fd, std::chrono::milliseconds timeout, std::string& reply,
                     std::vector<std::string>* earlier = nullptr);

// Throws away what the peer already sent, without waiting for more; an
// endless stream is cut off after `bound`.
void DiscardPending(Transport& t, std::chrono::milliseconds bound);

} // namespace wdl::mail
