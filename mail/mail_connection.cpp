/*
 * Runs one connection of a line-oriented mail protocol. Connect opens an IPv4 TCP connection
 * within the reply timeout, and StartTls may then upgrade it. Exchange sends a command and reads
 * its reply into lastReply_ and earlierLines_. ReplyCode and the ReplyLists helpers inspect that
 * stored reply, so they only mean something after an Exchange. Every failure goes through
 * RecordError, which stores the code and calls the OnError hook.
 */
#include "mail/mail_connection.h"

#include "mail/line_reader.h"
#include "platform/clock.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wdl::mail {

namespace {

// A host that drops the handshake would hold a blocking connect for the
// kernel's whole SYN retry time (about two minutes); the connect is bounded
// by the reply timeout instead.
bool connectWithin(int fd, const sockaddr_in& sa, std::chrono::milliseconds timeout) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error fails at once.
    if (rc != 0 && errno != EINPROGRESS) return false;
    if (rc != 0) {
        const uint64_t deadline = Clock::get().tickMs() + uint64_t(timeout.count());
        pollfd p{fd, POLLOUT, 0};
        for (;;) {
            uint64_t now = Clock::get().tickMs();
            if (now >= deadline) return false;
            int ready = ::poll(&p, 1, int(deadline - now));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return false;
            break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writable only means the attempt ended; SO_ERROR tells whether it succeeded.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
    }
    return true;
}

} // namespace

MailConnection::~MailConnection() = default;

bool MailConnection::OnRefusal(int, const std::string&) {
    return false;
}
void MailConnection::OnError(int, const std::string&) {}
void MailConnection::OnReply(const std::string*, int, const std::string&) {}
bool MailConnection::OnProgress(const std::string&, size_t, size_t) {
    return true;
}

void MailConnection::RecordError(int code) {
    errorCode_ = code;
    // -1 also clears greeted_ before OnError sees the code together with the last reply.
    if (code == -1) greeted_ = false;
    OnError(code, lastReply_);
}

bool MailConnection::Connect(const std::string& host) {
    CloseSocket();
    in_addr addr{};
    // An empty or overlong name is reported as a resolve failure without asking the resolver.
    if (host.empty() || host.size() > kMaxHostName) {
        RecordError(kErrResolve);
        return false;
    }
    // A dotted IPv4 literal is used directly. Anything else goes to getaddrinfo, limited to IPv4
    // streams, and only its first result is taken.
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            RecordError(kErrResolve);
            return false;
        }
        addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        RecordError(kErrSocket);
        return false;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr = addr;
    // replyTimeout also bounds the connect. On failure the socket is closed here because it was
    // never attached.
    if (!connectWithin(fd, sa, replyTimeout)) {
        ::close(fd);
        RecordError(kErrConnect);
        return false;
    }
    transport_.Attach(fd);
    host_ = host;
    return true;
}

bool MailConnection::StartTls(bool verify, const std::string& caFile) {
    TlsOptions options{verify, caFile, host_};
    TlsOutcome outcome = transport_.StartTls(options, replyTimeout, tlsReason_);
    if (outcome == TlsOutcome::Ok) return true;
    CloseSocket();
    // The socket is closed on either failure. A rejected certificate maps to kErrTlsVerify, and
    // every other outcome maps to kErrTlsHandshake.
    RecordError(outcome == TlsOutcome::Verify ? kErrTlsVerify : kErrTlsHandshake);
    return false;
}

void MailConnection::CloseSocket() {
    transport_.Close();
}

int MailConnection::ReplyCode(const std::string& reply) {
    int code = 0;
    // Reads at most three leading digits: "250 OK" gives 250, "25x" gives 25, and an empty or
    // non-numeric reply gives 0.
    for (size_t i = 0; i < 3 && i < reply.size() && std::isdigit((unsigned char)reply[i]); ++i)
        code = code * 10 + (reply[i] - '0');
    return code;
}

namespace {

// The words of one reply line after its code, upper-cased.
std::vector<std::string> replyWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Starts after the code and its separator, and the blank supplied past the end flushes the
    // last word. "250-AUTH=PLAIN login" gives AUTH, PLAIN, LOGIN; a line shorter than five
    // characters gives none.
    for (size_t i = 4; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : ' ';
        if (c == ' ' || c == '\t' || c == '=') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += char(std::toupper((unsigned char)c));
        }
    }
    return words;
}

template <class F>
bool anyReplyLine(const std::vector<std::string>& earlier, const std::string& last, F&& test) {
    for (const std::string& line : earlier)
        if (test(replyWords(line))) return true;
    return test(replyWords(last));
}

} // namespace

bool MailConnection::ReplyListsKeyword(const char* keyword) const {
    return anyReplyLine(earlierLines_, lastReply_, [&](const std::vector<std::string>& w) {
        // Words are upper-cased, so `keyword` only matches when given in upper case.
        return !w.empty() && w[0] == keyword;
    });
}

bool MailConnection::ReplyListsAuth(const char* mechanism) const {
    return anyReplyLine(earlierLines_, lastReply_, [&](const std::vector<std::string>& w) {
        if (w.empty() || w[0] != "AUTH") return false;
        for (size_t i = 1; i < w.size(); ++i)
            if (w[i] == mechanism) return true;
        return false;
    });
}

int MailConnection::Exchange(const std::string* command) {
    if (!transport_.isOpen()) {
        RecordError(kErrTransport);
        return -1;
    }
    // A null command only reads a reply, such as a greeting.
    if (command) {
        // Drops stale input first so that the reply read below belongs to this command.
        DiscardPending(transport_, replyTimeout);
        const size_t total = command->size();
        for (size_t sent = 0; sent < total;) {
            size_t n = std::min(kChunkSize, total - sent);
            if (!transport_.SendAll(command->data() + sent, n, replyTimeout)) {
                RecordError(kErrTransport);
                return -1;
            }
            sent += n;
            // Progress is reported only for commands longer than one chunk. A false from
            // OnProgress stops the send and returns -1 without recording an error.
            if (total > kChunkSize && !OnProgress(*command, sent, total)) return -1;
        }
        if (!transport_.WaitWritable(replyTimeout)) {
            RecordError(kErrTransport);
            return -1;
        }
    }
    // Fills lastReply_ and earlierLines_, which OnReply and the ReplyLists helpers then read.
    ReadStatus status = ReadReply(transport_, replyTimeout, lastReply_, &earlierLines_);
    if (status != ReadStatus::Line) {
        RecordError(kErrTransport);
        return -1;
    }
    int code = ReplyCode(lastReply_);
    OnReply(command, code, lastReply_);
    return code;
}

} // namespace wdl::mail
