// A scripted TCP peer on 127.0.0.1 for exact protocol dialogues and faults
// a real server will not produce. The script is a table of steps: wait for
// a client line (checked by prefix), then answer with some pieces of bytes.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wdl::test {

struct Step {
    Step(std::string expect, std::vector<std::string> reply = {}, int pauseMs = 0)
        : expect(std::move(expect)), reply(std::move(reply)), pauseMs(pauseMs) {}
    static Step Flood(std::string expect, std::string what) {
        Step s(std::move(expect));
        s.flood = std::move(what);
        return s;
    }
    // Awaits the line, then closes the connection without a word.
    static Step Hangup(std::string expect) {
        Step s(std::move(expect));
        s.hangup = true;
        return s;
    }

    // Prefix of the client line awaited first; empty answers at once.
    // "<DATA>" awaits a message up to its "\r\n.\r\n".
    std::string expect;
    // Sent one after another with `pauseMs` between them.
    std::vector<std::string> reply;
    int pauseMs = 0;
    // Sent over and over until the client goes away.
    std::string flood;
    bool hangup = false;
};

class ScriptServer {
  public:
    explicit ScriptServer(std::vector<Step> steps);
    ~ScriptServer();
    int port() const { return port_; }
    // Waits for the dialogue to end (the client closed), then reports.
    void finish();
    const std::vector<std::string>& lines() const { return lines_; }
    const std::string& message() const { return message_; }
    const std::vector<std::string>& mismatches() const { return mismatches_; }
    int connections() const { return connections_; }

  private:
    void serve();
    bool readLine(int fd, std::string& line);
    bool readMessage(int fd);

    std::vector<Step> steps_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::string pending_;
    std::vector<std::string> lines_;
    std::string message_;
    std::vector<std::string> mismatches_;
    int connections_ = 0;
    bool finished_ = false;
};

} // namespace wdl::test
