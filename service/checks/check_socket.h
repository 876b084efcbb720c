// The TCP dialogue of the Tcp/Ip, Pop3, Smtp and Ftp checks: connect to
// ParamServer on port Param1, send Param2 when asked to, then read the
// server's text in rounds and look for Param3 in it. ParamByteCodes says
// what to do: position 0 "1" sends, position 1 "1" expects.
//
// The dialogue drives a CheckSocket (the component's Socket in the
// service, a scripted one in tests) and waits through the clock, so a test
// sees every call and every wait without a peer.
#pragma once

#include "config/config_node.h"
#include "service/checks/check_icmp.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wdl {

// The Socket members the dialogue calls, in the component's terms: failures
// are read from LastError after each call.
class CheckSocket {
  public:
    virtual ~CheckSocket() = default;
    virtual void Connect(const std::string& host, int32_t port) = 0;
    virtual int32_t LastError() const = 0;
    virtual int32_t ConnectionState() const = 0;
    virtual void SendString(const std::string& text, int32_t crLf) = 0;
    virtual std::string ReceiveString() = 0;
    virtual void Disconnect() = 0;
};

// Texts of the dialogue.
inline constexpr const char* kSocketConnectFailedText = "Unable to connect to host %s:%d";
inline constexpr const char* kSocketSendFailedText = "Unable to send data to %s, error: %ld";
inline constexpr const char* kSocketAvailableText = "Server available";
inline constexpr const char* kSocketMatchedText =
    "Server available, response string matched successfully";
inline constexpr const char* kSocketNotMatchedText =
    "Server available, but response string not matched";

// Waits and limits of the dialogue.
inline constexpr uint32_t kSocketSendDelayMs = 1000;
inline constexpr uint32_t kSocketExpectDelayMs = 500;
inline constexpr uint32_t kSocketRoundMs = 250;
inline constexpr int kSocketRounds = 30;
inline constexpr size_t kSocketPatternMax = 1023;
// The rounds' texts are searched together, so a reply split across TCP
// segments still matches; only the newest text is kept.
inline constexpr size_t kSocketSeenMax = 16384;

// What the dialogue needs of an item.
struct TcpDialogueRequest {
    std::string server;
    std::string port;      // Param1, parsed like every stored number
    std::string byteCodes; // ParamByteCodes
    std::string send;      // Param2
    std::string expect;    // Param3
};
TcpDialogueRequest TcpRequestOf(const NodeConfig& item);

// Runs the dialogue and fills the outcome (Success or Error).
void RunTcpDialogue(CheckSocket& socket, const TcpDialogueRequest& request, CheckOutcome& outcome);

// The Ftp item as the dialogue checks it: the greeting on port 21 must
// contain "220"; path, account and proxy are not used. A server given as
// "host:port" keeps its port.
void RewriteFtpItem(NodeConfig& item);

} // namespace wdl
