// The TCP dialogue as conversations: a scripted socket answers each call,
// the mock clock takes the waits, and each case lists what the check sent,
// when it read, and what it decided. Then the remote shell decision and the
// Ftp rewrite as tables.
#include "config/monitor_types.h"
#include "service/checks/check_rsh.h"
#include "service/checks/check_socket.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wdl {
namespace {

// One scripted reply: the text ReceiveString returns and the LastError it sets.
struct Round {
    std::string text;
    int32_t error = 0;
};

// Follows the component's rules: LastError is set by each call, a failed
// send or receive drops the connection.
class ScriptedSocket : public CheckSocket {
  public:
    ScriptedSocket(test::MockClock& clock, int32_t connectError, int32_t sendError,
                   std::vector<Round> rounds)
        : clock_(clock), connectError_(connectError), sendError_(sendError),
          rounds_(std::move(rounds)), start_(clock.tickMs()) {}

    // An empty host fails with error 1 whatever connectError says. State 3 means connected and 1
    // not connected, which is what ConnectionState reports.
    void Connect(const std::string& host, int32_t port) override {
        Log("connect " + host + ":" + std::to_string(port));
        error_ = host.empty() ? 1 : connectError_;
        state_ = error_ ? 1 : 3;
    }
    int32_t LastError() const override { return error_; }
    int32_t ConnectionState() const override { return state_; }
    // When crLf is set, a CRLF is appended, so sent holds exactly the bytes the check asked to
    // write.
    void SendString(const std::string& text, int32_t crLf) override {
        Log("send");
        sent += text + (crLf ? "\r\n" : "");
        error_ = sendError_;
        if (error_) state_ = 1;
    }
    // Past the end of the script, each receive returns empty text with no error, which is how the
    // 30-round cases run out.
    std::string ReceiveString() override {
        Log("receive");
        Round r = received_ < rounds_.size() ? rounds_[received_] : Round{};
        ++received_;
        error_ = r.error;
        if (error_) state_ = 1;
        return r.text;
    }
    // Clears the error and drops the connection; it is logged only if the check calls it, so a run
    // that failed on send or receive shows none.
    void Disconnect() override {
        Log("disconnect");
        error_ = 0;
        state_ = 1;
    }

    std::vector<std::string> calls; // "<ms> <call>"
    std::string sent;

  private:
    // Times are measured from the socket's construction, so each entry reads as milliseconds since
    // the check began.
    void Log(const std::string& call) {
        calls.push_back(std::to_string(clock_.tickMs() - start_) + " " + call);
    }
    test::MockClock& clock_;
    int32_t connectError_, sendError_;
    std::vector<Round> rounds_;
    uint64_t start_;
    size_t received_ = 0;
    int32_t error_ = 0;
    int32_t state_ = 1;
};

// Expected receive lines spaced 250 ms apart from firstAt; Receives(750, 3) gives 750, 1000 and
// 1250.
std::vector<std::string> Receives(uint64_t firstAt, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(std::to_string(firstAt + uint64_t(i) * 250) + " receive");
    return out;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From the timings, the first receive comes 750 ms after connect, or 750 ms after a send that
// itself comes 1000 ms after connect. Later receives follow every 250 ms, up to 30 of them, and
// the disconnect has the time of the last one (750 + 29 × 250 = 8000). The first flag character
// asks for a send and the second for a match. The match ignores letter case and may span rounds.
TEST(TcpDialogue, Conversations) {
    // 1023 characters, the most of a pattern that counts. With "TAIL" appended, the pattern still
    // matches a reply that holds only those 1023 characters, split over two rounds.
    const std::string longPattern = std::string(1023, 'p');
    struct Case {
        const char* name;
        TcpDialogueRequest request; // server, port, codes, send, expect
        int32_t connectError;
        int32_t sendError;
        std::vector<Round> rounds;
        int32_t code;
        std::string text;
        std::string sent;
        std::vector<std::string> calls;
    } cases[] = {
        {"connect only",
         {"db1", "80", "00", "", ""},
         0,
         0,
         {},
         StatusSuccess,
         "Server available",
         "",
         {"0 connect db1:80", "0 disconnect"}},
        {"pop3 defaults, greeting in the first round",
         {"mail", "110", "01", "", "+ok"},
         0,
         0,
         {{"+OK Dovecot (Debian) ready.\r\n"}},
         StatusSuccess,
         "Server available, response string matched successfully",
         "",
         {"0 connect mail:110", "750 receive", "750 disconnect"}},
        {"match in round 3",
         {"mx", "25", "01", "", "220"},
         0,
         0,
         {{""}, {""}, {"220 mx ESMTP\r\n"}},
         StatusSuccess,
         "Server available, response string matched successfully",
         "",
         Join(Join({"0 connect mx:25"}, Receives(750, 3)), {"1250 disconnect"})},
        {"match split across rounds",
         {"mail", "110", "01", "", "+OK"},
         0,
         0,
         {{"+"}, {"O"}, {"K"}},
         StatusSuccess,
         "Server available, response string matched successfully",
         "",
         Join(Join({"0 connect mail:110"}, Receives(750, 3)), {"1250 disconnect"})},
        {"30 empty rounds",
         {"quiet", "7", "01", "", "hello"},
         0,
         0,
         {},
         StatusError,
         "Server available, but response string not matched",
         "",
         Join(Join({"0 connect quiet:7"}, Receives(750, 30)), {"8000 disconnect"})},
        {"garbage never matches",
         {"junk", "7", "01", "", "+OK"},
         0,
         0,
         {{std::string("\0\xff\xfe+O\0K", 7)}, {"\x1b[2J+o k"}},
         StatusError,
         "Server available, but response string not matched",
         "",
         Join(Join({"0 connect junk:7"}, Receives(750, 30)), {"8000 disconnect"})},
        {"receive failure stops at once, nothing left to disconnect",
         {"mail", "110", "01", "", "+OK"},
         0,
         0,
         {{""}, {"", 10054}},
         StatusError,
         "Server available, but response string not matched",
         "",
         Join({"0 connect mail:110"}, Receives(750, 2))},
        {"send then expect",
         {"web", "80", "11", "HEAD / HTTP/1.0", "http/1."},
         0,
         0,
         {{"HTTP/1.0 200 OK\r\n"}},
         StatusSuccess,
         "Server available, response string matched successfully",
         "HEAD / HTTP/1.0\r\n\r\n",
         {"0 connect web:80", "1000 send", "1750 receive", "1750 disconnect"}},
        {"send without expecting",
         {"web", "80", "10", "QUIT", ""},
         0,
         0,
         {},
         StatusSuccess,
         "Server available",
         "QUIT\r\n\r\n",
         {"0 connect web:80", "1000 send", "1000 disconnect"}},
        {"send flag with nothing to send goes on to the reply",
         {"mail", "110", "11", "", "+OK"},
         0,
         0,
         {{"+OK"}},
         StatusSuccess,
         "Server available, response string matched successfully",
         "",
         {"0 connect mail:110", "750 receive", "750 disconnect"}},
        {"expect flag with nothing to expect",
         {"mail", "110", "01", "", ""},
         0,
         0,
         {},
         StatusSuccess,
         "Server available",
         "",
         {"0 connect mail:110", "0 disconnect"}},
        {"missing flag positions are neither 0 nor 1",
         {"h", "80", "", "x", "y"},
         0,
         0,
         {},
         StatusSuccess,
         "Server available",
         "",
         {"0 connect h:80", "0 disconnect"}},
        {"send failure",
         {"web", "80", "10", "QUIT", ""},
         0,
         10054,
         {},
         StatusError,
         "Unable to send data to web, error: 10054",
         "QUIT\r\n\r\n",
         {"0 connect web:80", "1000 send"}},
        {"refused",
         {"127.0.0.1", "1", "00", "", ""},
         10061,
         0,
         {},
         StatusError,
         "Unable to connect to host 127.0.0.1:1",
         "",
         {"0 connect 127.0.0.1:1"}},
        {"empty server",
         {"", "80", "00", "", ""},
         0,
         0,
         {},
         StatusError,
         "Unable to connect to host :80",
         "",
         {"0 connect :80"}},
        {"port 0 dials nothing",
         {"h", "0", "00", "", ""},
         0,
         0,
         {},
         StatusError,
         "Unable to connect to host h:0",
         "",
         {}},
        {"port 70000 dials nothing (it would wrap to 4464)",
         {"h", "70000", "00", "", ""},
         0,
         0,
         {},
         StatusError,
         "Unable to connect to host h:70000",
         "",
         {}},
        {"port read like a stored number",
         {"h", " 110abc", "00", "", ""},
         0,
         0,
         {},
         StatusSuccess,
         "Server available",
         "",
         {"0 connect h:110", "0 disconnect"}},
        {"only the first 1023 characters of the pattern count",
         {"h", "9", "01", "", longPattern + "TAIL"},
         0,
         0,
         {{longPattern.substr(0, 600)}, {longPattern.substr(600) + "x"}},
         StatusSuccess,
         "Server available, response string matched successfully",
         "",
         Join(Join({"0 connect h:9"}, Receives(750, 2)), {"1000 disconnect"})},
    };
    // calls records both the order of the socket calls and when each happened. Port 0, port 70000
    // and a connect error stop the check before anything is read, and " 110abc" dials port 110.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MockClock clock;
        test::ScopedClock use(clock);
        ScriptedSocket socket(clock, c.connectError, c.sendError, c.rounds);
        CheckOutcome outcome;
        RunTcpDialogue(socket, c.request, outcome);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(socket.sent, c.sent);
        EXPECT_EQ(socket.calls, c.calls);
    }
}

TEST(TcpDialogue, OldTextBeyondTheKeptTailIsDropped) {
    // 16 KiB of noise then the reply: the kept tail still holds it whole.
    test::MockClock clock;
    test::ScopedClock use(clock);
    // Five rounds of 16384 'z' come before "+O" and "K". The match still succeeds, which takes 1
    // connect, 7 receives and 1 disconnect.
    std::vector<Round> rounds(5, Round{std::string(16384, 'z')});
    rounds.push_back({"+O"});
    rounds.push_back({"K"});
    ScriptedSocket socket(clock, 0, 0, rounds);
    CheckOutcome outcome;
    RunTcpDialogue(socket, {"h", "110", "01", "", "+OK"}, outcome);
    EXPECT_EQ(outcome.text, kSocketMatchedText);
    EXPECT_EQ(socket.calls.size(), 1u + 7u + 1u);
}

// RewriteFtpItem turns an FTP item into a greeting check. The server is split at its colon into
// the host and Param[0]: 21 when no port is given, empty for a trailing colon, and "::1" is kept
// whole with 21. Param[1] is emptied and Param[2] becomes "220". The flags become "01" (expect
// only), and the login and password are cleared.
TEST(FtpItem, RewrittenToTheGreetingOnItsPort) {
    struct Case {
        std::string server;
        std::string host;
        std::string port;
    } cases[] = {
        {"ftp.example", "ftp.example", "21"},
        {"127.0.0.1:2121", "127.0.0.1", "2121"},
        {"host:", "host", ""},
        {"::1", "::1", "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        NodeConfig item;
        item.Type = MonitorFtp;
        item.ParamServer = c.server;
        item.Param = {"/pub", "127.0.0.1:80", "proxyuser", "proxypass", "", "", ""};
        item.ParamByteCodes = "1110";
        item.ParamLogin = "anonymous";
        item.ParamPassword = "secret";
        RewriteFtpItem(item);
        EXPECT_EQ(item.ParamServer, c.host);
        EXPECT_EQ(item.Param[0], c.port);
        EXPECT_EQ(item.Param[1], "");
        EXPECT_EQ(item.Param[2], "220");
        EXPECT_EQ(item.ParamByteCodes, "01");
        EXPECT_EQ(item.ParamLogin, "");
        EXPECT_EQ(item.ParamPassword, "");
    }

    // The texts show where the check went.
    test::MockClock clock;
    test::ScopedClock use(clock);
    NodeConfig item;
    item.ParamServer = "127.0.0.1:2121";
    RewriteFtpItem(item);
    // The connect error 10061 ends the check at once, and the text names the rewritten host and
    // port that TcpRequestOf carried into the request.
    ScriptedSocket refused(clock, 10061, 0, {});
    CheckOutcome outcome;
    RunTcpDialogue(refused, TcpRequestOf(item), outcome);
    EXPECT_EQ(outcome.text, "Unable to connect to host 127.0.0.1:2121");
}

// Records the calls in order and replays a run's texts.
class ScriptedRsh : public CheckRsh {
  public:
    // out and err are what StdOut and StdErr return after Run. Every setter only records its call,
    // so the order can be checked.
    ScriptedRsh(std::string out, std::string err) : out_(std::move(out)), err_(std::move(err)) {}
    void Clear() override { calls.push_back("Clear"); }
    void SetHost(const std::string& v) override { calls.push_back("Host=" + v); }
    void SetUserName(const std::string& v) override { calls.push_back("UserName=" + v); }
    void SetCommand(const std::string& v) override { calls.push_back("Command=" + v); }
    void SetScriptTimeOut(int32_t v) override {
        calls.push_back("ScriptTimeOut=" + std::to_string(v));
    }
    void Run() override { calls.push_back("Run"); }
    std::string StdErr() const override { return err_; }
    std::string StdOut() const override { return out_; }
    std::vector<std::string> calls;

  private:
    std::string out_, err_;
};

// The cases show the rules. "*" matches any nonempty output. Other patterns are found in any
// letter case, and an empty one never matches. Flags "1" or "" reverse the code but not the text.
// Any stderr text wins with StatusUnknown, cut to 384 characters. Only the first 255 characters of
// the pattern count.
TEST(RshCheck, Decisions) {
    struct Case {
        const char* name;
        std::string out, err, pattern, flags;
        int32_t code;
        std::string text;
    } cases[] = {
        {"star and output", "load 0.1\n", "", "*", "0", StatusSuccess, kRshMatchedText},
        {"star and no output", "", "", "*", "0", StatusError, kRshNotMatchedText},
        {"pattern in any letter case", "Filesystem OK\n", "", "fileSYSTEM ok", "0", StatusSuccess,
         kRshMatchedText},
        {"pattern missing", "disk full\n", "", "ok", "0", StatusError, kRshNotMatchedText},
        {"empty pattern never matches", "anything", "", "", "0", StatusError, kRshNotMatchedText},
        {"flag 1 reverses a match", "ERROR: disk full", "", "error", "1", StatusError,
         kRshMatchedText},
        {"flag 1 reverses no match", "all fine", "", "error", "1", StatusSuccess,
         kRshNotMatchedText},
        {"empty flags reverse too", "all fine", "", "fine", "", StatusError, kRshMatchedText},
        {"error text wins", "output", "Unable to connect to remote computer", "*", "0",
         StatusUnknown, "Unable to connect to remote computer"},
        {"error text cut at 384", "", std::string(500, 'e'), "*", "0", StatusUnknown,
         std::string(384, 'e')},
        {"pattern cut at 255", std::string(255, 'a') + "b", "", std::string(255, 'a') + "zzz", "0",
         StatusSuccess, kRshMatchedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeConfig item;
        item.Type = MonitorRsh;
        item.ParamServer = "unix1";
        item.ParamLogin = "operator";
        // Param[0] is the command, Param[1] the pattern and Param[2] the timeout handed to
        // SetScriptTimeOut.
        item.Param = {"df -h /", c.pattern, "2500", "", "", "", ""};
        item.ParamByteCodes = c.flags;
        ScriptedRsh rsh(c.out, c.err);
        CheckOutcome outcome;
        RunRshCheck(rsh, item, outcome);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.text, c.text);
        // In every case the check clears, then sets host, user, command and timeout, then runs, in
        // that order, whatever the outcome.
        const std::vector<std::string> calls = {
            "Clear",           "Host=unix1",         "UserName=operator",
            "Command=df -h /", "ScriptTimeOut=2500", "Run"};
        EXPECT_EQ(rsh.calls, calls);
    }
}

} // namespace
} // namespace wdl
