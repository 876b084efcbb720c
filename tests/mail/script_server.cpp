/*
 * A scripted peer: the constructor opens a loopback listener and starts serve() on a thread.
 * serve() takes one connection at a time and plays the whole step list against each, recording
 * client lines, the last DATA message and prefix mismatches. stop_ is the only flag shared with
 * the test thread. finish() sets it and joins the thread, after which the recorded results can be
 * read. readLine buffers in pending_, so bytes that arrive after one line are kept for the next
 * read.
 */
#include "script_server.h"

#include "tests/support/harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace wdl::test {

namespace {

// Loops because send may take only part of the string. It returns false on error or when nothing
// is sent. MSG_NOSIGNAL keeps a closed client from raising SIGPIPE.
bool sendAll(int fd, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
        ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += size_t(n);
    }
    return true;
}

} // namespace

ScriptServer::ScriptServer(std::vector<Step> steps) : steps_(std::move(steps)) {
    // listenLoopback returns the socket and fills port_ with the port it bound.
    listen_ = listenLoopback(4, port_);
    thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the listening socket is closed, because serve() polls that socket.
ScriptServer::~ScriptServer() {
    stop_ = true;
    finish();
    if (listen_ >= 0) ::close(listen_);
}

void ScriptServer::finish() {
    if (finished_) return;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    finished_ = true;
}

bool ScriptServer::readLine(int fd, std::string& line) {
    for (;;) {
        auto lf = pending_.find('\n');
        if (lf != std::string::npos) {
            line = pending_.substr(0, lf + 1);
            pending_.erase(0, lf + 1);
            return true;
        }
        pollfd p{fd, POLLIN, 0};
        // 100 ms poll slices let stop_ end a wait for data. stop_ is checked only when no data
        // arrives.
        int rc = ::poll(&p, 1, 100);
        if (rc == 0) {
            if (stop_) return false;
            continue;
        }
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending_.append(buf, size_t(n));
    }
}

// message_ holds only the latest DATA block, without its terminator line and with dot-stuffing
// left in place. It returns false if the connection ends before ".\r\n".
bool ScriptServer::readMessage(int fd) {
    std::string line;
    message_.clear();
    while (readLine(fd, line)) {
        if (line == ".\r\n") return true;
        message_ += line;
    }
    return false;
}

void ScriptServer::serve() {
    // One connection per run of the script; a client that never connects
    // leaves the count at zero.
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        // pending_ is cleared for each connection, but lines_ keeps growing across connections.
        pending_.clear();
        bool alive = true;
        for (const Step& step : steps_) {
            if (!alive) break;
            if (step.expect == "<DATA>") {
                alive = readMessage(fd);
            } else if (!step.expect.empty()) {
                std::string line;
                alive = readLine(fd, line);
                if (!alive) break;
                // Line endings are stripped before recording, so "POST\r\n" is stored as "POST".
                lines_.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
                // A mismatch is only recorded; the script still goes on and sends this step's
                // reply.
                if (line.compare(0, step.expect.size(), step.expect) != 0)
                    mismatches_.push_back("expected " + step.expect + ", got " + line);
            }
            // A hangup step reads its line, sends nothing, and the connection closes.
            if (step.hangup) alive = false;
            for (size_t i = 0; alive && i < step.reply.size(); ++i) {
                // The pause comes only between pieces, never before the first one.
                if (i && step.pauseMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
                alive = sendAll(fd, step.reply[i]);
            }
            // Flooding continues until a send fails or stop_ is set, and the connection then ends.
            if (!step.flood.empty()) {
                while (alive && !stop_)
                    alive = sendAll(fd, step.flood);
                alive = false;
            }
        }
        // After the script: record whatever the client still says.
        std::string line;
        // After the last step, every further line is recorded until the client closes or stop_
        // makes readLine give up.
        while (alive && readLine(fd, line))
            lines_.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
        ::close(fd);
    }
}

} // namespace wdl::test
