#include "mail/mail_connection.h"

#include "mail/line_reader.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace wdl::mail {

MailConnection::~MailConnection() {
    if (socket_ >= 0) ::close(socket_);
}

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
    if (code == -1) greeted_ = false;
    OnError(code, lastReply_);
}

bool MailConnection::Connect(const std::string& host) {
    CloseSocket();
    in_addr addr{};
    if (host.empty() || host.size() > kMaxHostName) {
        RecordError(kErrResolve);
        return false;
    }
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
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        RecordError(kErrSocket);
        return false;
    }
    // A peer that stops reading cannot hold a send longer than a reply may take.
    timeval tv{};
    tv.tv_sec = replyTimeout.count() / 1000;
    tv.tv_usec = (replyTimeout.count() % 1000) * 1000;
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr = addr;
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(socket_);
        socket_ = -1;
        RecordError(kErrConnect);
        return false;
    }
    return true;
}

void MailConnection::CloseSocket() {
    if (socket_ < 0) return;
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    socket_ = -1;
}

int MailConnection::ReplyCode(const std::string& reply) {
    int code = 0;
    for (size_t i = 0; i < 3 && i < reply.size() && std::isdigit((unsigned char)reply[i]); ++i)
        code = code * 10 + (reply[i] - '0');
    return code;
}

int MailConnection::Exchange(const std::string* command) {
    if (socket_ < 0) {
        RecordError(kErrTransport);
        return -1;
    }
    if (command) {
        DiscardPending(socket_, replyTimeout);
        const size_t total = command->size();
        for (size_t sent = 0; sent < total;) {
            size_t n = std::min(kChunkSize, total - sent);
            if (!SendAll(socket_, command->data() + sent, n)) {
                RecordError(kErrTransport);
                return -1;
            }
            sent += n;
            if (total > kChunkSize && !OnProgress(*command, sent, total)) return -1;
        }
        if (!WaitWritable(socket_, replyTimeout)) {
            RecordError(kErrTransport);
            return -1;
        }
    }
    ReadStatus status = ReadReply(socket_, replyTimeout, lastReply_);
    if (status != ReadStatus::Line) {
        RecordError(kErrTransport);
        return -1;
    }
    int code = ReplyCode(lastReply_);
    OnReply(command, code, lastReply_);
    return code;
}

} // namespace wdl::mail
