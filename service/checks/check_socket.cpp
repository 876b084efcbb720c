#include "service/checks/check_socket.h"

#include "config/config_store.h"
#include "config/monitor_types.h"
#include "platform/clock.h"

#include <cstdio>

namespace wdl {

namespace {

constexpr int32_t kConnected = 3;
constexpr long kPortMin = 1;
constexpr long kPortMax = 65535;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A flag of ParamByteCodes: only "1" is set; a missing position is neither.
bool FlagSet(const std::string& codes, size_t pos) {
    return pos < codes.size() && codes[pos] == '1';
}
bool FlagClear(const std::string& codes, size_t pos) {
    return pos < codes.size() && codes[pos] == '0';
}

// The dialogue as a state machine: each state's function makes one call to
// the socket (or waits), reads its result and names the next state;
// Enter is the only place the state changes.
class TcpDialogue {
  public:
    TcpDialogue(CheckSocket& socket, const TcpDialogueRequest& request, CheckOutcome& outcome)
        : socket_(socket), request_(request), outcome_(outcome) {}

    void Run() {
        while (state_ != State::Done) {
            switch (state_) {
            case State::Connect:
                Connect();
                break;
            case State::Send:
                Send();
                break;
            case State::Expect:
                Expect();
                break;
            case State::Receive:
                Receive();
                break;
            case State::Finish:
                Finish();
                break;
            case State::Done:
                break;
            }
        }
    }

  private:
    enum class State { Connect, Send, Expect, Receive, Finish, Done };

    void Enter(State next) { state_ = next; }

    void Result(int32_t code, const std::string& text) {
        outcome_.code = code;
        outcome_.text = text;
    }

    void Connect() {
        const long port = ParseNumber(request_.port.c_str());
        // Outside the port range nothing is dialled: a wrapped number would
        // reach some other service.
        if (port >= kPortMin && port <= kPortMax) socket_.Connect(request_.server, int32_t(port));
        if (port < kPortMin || port > kPortMax || socket_.LastError() != 0) {
            char text[kOutcomeTextMax + 64];
            std::snprintf(text, sizeof text, kSocketConnectFailedText,
                          request_.server.substr(0, kOutcomeTextMax).c_str(), int(port));
            Result(StatusError, text);
            return Enter(State::Finish);
        }
        const std::string& codes = request_.byteCodes;
        if (FlagClear(codes, 0) && FlagClear(codes, 1)) {
            Result(StatusSuccess, kSocketAvailableText);
            return Enter(State::Finish);
        }
        Enter(State::Send);
    }

    void Send() {
        if (!FlagSet(request_.byteCodes, 0) || request_.send.empty()) return Enter(State::Expect);
        Clock::get().sleepMs(kSocketSendDelayMs);
        // The command gets a line end of its own and one from the socket.
        socket_.SendString(request_.send + "\r\n", 1);
        if (int32_t err = socket_.LastError()) {
            char text[kOutcomeTextMax + 64];
            std::snprintf(text, sizeof text, kSocketSendFailedText,
                          request_.server.substr(0, kOutcomeTextMax).c_str(), long(err));
            Result(StatusError, text);
            return Enter(State::Finish);
        }
        Enter(State::Expect);
    }

    void Expect() {
        if (!FlagSet(request_.byteCodes, 1) || request_.expect.empty()) {
            Result(StatusSuccess, kSocketAvailableText);
            return Enter(State::Finish);
        }
        pattern_ = Upper(request_.expect.substr(0, kSocketPatternMax));
        Clock::get().sleepMs(kSocketExpectDelayMs);
        Enter(State::Receive);
    }

    // One round: wait, read what has come, search everything seen so far.
    void Receive() {
        ++round_;
        Clock::get().sleepMs(kSocketRoundMs);
        std::string text = socket_.ReceiveString();
        if (socket_.LastError() != 0) {
            Result(StatusError, kSocketNotMatchedText);
            return Enter(State::Finish);
        }
        if (!text.empty()) {
            seen_ += Upper(text);
            // A match never needs more of the old text than the pattern's
            // length, which the kept tail always holds.
            if (seen_.size() > kSocketSeenMax) seen_.erase(0, seen_.size() - kSocketSeenMax);
            if (seen_.find(pattern_) != std::string::npos) {
                Result(StatusSuccess, kSocketMatchedText);
                return Enter(State::Finish);
            }
        }
        if (round_ >= kSocketRounds) {
            Result(StatusError, kSocketNotMatchedText);
            return Enter(State::Finish);
        }
        Enter(State::Receive);
    }

    void Finish() {
        if (socket_.ConnectionState() == kConnected) socket_.Disconnect();
        Enter(State::Done);
    }

    CheckSocket& socket_;
    const TcpDialogueRequest& request_;
    CheckOutcome& outcome_;
    State state_ = State::Connect;
    std::string pattern_;
    std::string seen_;
    int round_ = 0;
};

} // namespace

TcpDialogueRequest TcpRequestOf(const NodeConfig& item) {
    return {item.ParamServer, item.Param[0], item.ParamByteCodes, item.Param[1], item.Param[2]};
}

void RunTcpDialogue(CheckSocket& socket, const TcpDialogueRequest& request, CheckOutcome& outcome) {
    TcpDialogue(socket, request, outcome).Run();
}

void RewriteFtpItem(NodeConfig& item) {
    // The console's note invites "host:port"; one colon followed by the
    // port splits it (an address with more colons stays as it is).
    std::string port = "21";
    const size_t colon = item.ParamServer.find(':');
    if (colon != std::string::npos && item.ParamServer.find(':', colon + 1) == std::string::npos) {
        port = item.ParamServer.substr(colon + 1);
        item.ParamServer.resize(colon);
    }
    item.ParamByteCodes = "01";
    item.ParamLogin.clear();
    item.ParamPassword.clear();
    item.Param[0] = port;
    item.Param[1].clear();
    item.Param[2] = "220";
}

} // namespace wdl
