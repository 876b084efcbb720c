// Socket: a TCP client or single-connection listener with text and byte
// transfer and an optional Telnet filter on received text. Every member
// succeeds towards the caller; failures are read from LastError.
#pragma once

#include "automation/dispatch_object.h"
#include "socket/xsocket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wdl::tethra {

class Socket : public automation::DispatchObject {
  public:
    static constexpr const char* kClsid = "{D0518A3C-B9F5-4484-9253-5B3E25B7B77D}";
    static constexpr const char* kIid = "{FC737D67-BA91-4189-BB84-DBD5D7503BAE}";
    // Protocol 2 runs received text through the Telnet filter.
    static constexpr int32_t kProtocolTelnet = 2;

    Socket();

    std::string Version() const { return "2.1"; }
    std::string Build() const { return "1000"; }
    int32_t LastError() const { return engine_.LastError(); }
    int32_t ConnectionState() const { return engine_.State(); }
    int32_t Protocol() const { return protocol_; }
    void SetProtocol(int32_t protocol) { protocol_ = protocol; }

    // A null host (nullptr) is a missing argument, as is an empty one.
    void Connect(const char* hostName, int32_t portNumber);
    void Disconnect() { engine_.Disconnect(); }
    // The argument is the local TCP port to listen on.
    void StartListening(int32_t port) { engine_.StartListening(port); }
    void StopListening() { engine_.StopListening(); }
    // -1 when data can be read now, else 0.
    int32_t HasData() { return engine_.HasData() ? -1 : 0; }
    std::string ReceiveString();
    void Sleep(int32_t milliSecs);
    // A null text is a missing argument.
    void SendString(const char* dataString, int32_t bCrLf);
    void PutByte(int16_t byte);
    int16_t GetByte();
    void SendBytes();
    int32_t ReceiveBytes();

    // How long Connect waits for the peer, in milliseconds (C++ callers
    // only; scripts get the default).
    void SetConnectTimeLimit(int32_t ms) { engine_.SetConnectTimeLimit(ms); }
    int32_t ConnectTimeLimit() const { return engine_.ConnectTimeLimit(); }

    // The port a listener got when asked for port 0.
    int ListeningPort() const { return engine_.ListeningPort(); }

  private:
    void RegisterMembers();

    CXSocket engine_;
    int32_t protocol_ = kProtocolTelnet;
    std::vector<uint8_t> send_;
    std::vector<uint8_t> receive_;
    size_t readPos_ = 0;
};

} // namespace wdl::tethra
