// The setup dialogs of the checks that talk to a server over the network:
// the Tcp/Ip family (Tcp/Ip, Pop3 Mailserver, Smtp Mailserver), Http/Https,
// Ftp and the remote shell script.
#pragma once

#include "console/rules/setup_common.h"

namespace wdl::console {

struct TcpFields {
    std::string server;
    std::string port;
    bool sendCommand = false;
    std::string command;
    bool matchResponse = false;
    std::string response;
};
// `type` is the entry chosen (30, 31 or 32).
TcpFields TcpInitial(const NodeConfig& copy, int32_t type, const std::string& root);
Verdict CheckTcp(const TcpFields& f);
void ApplyTcp(NodeConfig& copy, int32_t type, const TcpFields& f);

struct ProxyFields {
    bool useProxy = false;
    std::string proxy; // host:port
    bool proxyAuth = false;
    std::string proxyLogin;
    std::string proxyPassword;
};

struct HttpFields {
    std::string url; // shown as ParamServer + Param2
    bool verifyServer = false;
    bool mustContain = true;
    std::string match;
    bool siteAuth = false;
    std::string login;
    std::string password;
    ProxyFields proxy;
};
HttpFields HttpInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckHttp(const HttpFields& f);
void ApplyHttp(NodeConfig& copy, const HttpFields& f);

struct FtpFields {
    std::string url; // shown as ParamServer + Param1
    bool siteAuth = false;
    std::string login;
    std::string password;
    ProxyFields proxy;
};
FtpFields FtpInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckFtp(const FtpFields& f);
void ApplyFtp(NodeConfig& copy, const FtpFields& f);

struct RshFields {
    std::string host;
    std::string user;
    std::string command;
    std::string timeout; // ms
    std::string match;
    bool errorOnMatch = false;
};
RshFields RshInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckRsh(const RshFields& f);
void ApplyRsh(NodeConfig& copy, const RshFields& f);

} // namespace wdl::console
