/*
 * Adapts the component's Socket and RSh objects to the CheckSocket and CheckRsh interfaces that
 * the checks drive, and picks by item type which check runs. Before the check starts,
 * RunSocketItem sets the connect time limit from the registry on the object it uses. An Ftp item
 * is first rewritten into a greeting check and then runs like a Tcp/Ip item.
 */
#include "service/checks/socket_item.h"

#include "config/config_store.h"
#include "config/monitor_types.h"
#include "platform/registry.h"
#include "service/checks/check_rsh.h"
#include "service/checks/check_socket.h"
#include "socket/rsh_object.h"
#include "socket/socket_object.h"

namespace wdl {

namespace {

// Forwards each call unchanged and passes strings as C strings; it holds only a reference, so it
// must not outlive the socket.
class TethraSocket : public CheckSocket {
  public:
    explicit TethraSocket(tethra::Socket& s) : s_(s) {}
    void Connect(const std::string& host, int32_t port) override { s_.Connect(host.c_str(), port); }
    int32_t LastError() const override { return s_.LastError(); }
    int32_t ConnectionState() const override { return s_.ConnectionState(); }
    void SendString(const std::string& text, int32_t crLf) override {
        s_.SendString(text.c_str(), crLf);
    }
    std::string ReceiveString() override { return s_.ReceiveString(); }
    void Disconnect() override { s_.Disconnect(); }

  private:
    tethra::Socket& s_;
};

// Holds only a reference to the component's object and forwards each call to it with C strings.
class TethraRsh : public CheckRsh {
  public:
    explicit TethraRsh(tethra::RSh& r) : r_(r) {}
    void Clear() override { r_.Clear(); }
    void SetHost(const std::string& host) override { r_.SetHost(host.c_str()); }
    void SetUserName(const std::string& user) override { r_.SetUserName(user.c_str()); }
    void SetCommand(const std::string& command) override { r_.SetCommand(command.c_str()); }
    void SetScriptTimeOut(int32_t ms) override { r_.SetScriptTimeOut(ms); }
    void Run() override { r_.Run(); }
    std::string StdErr() const override { return r_.StdErr(); }
    std::string StdOut() const override { return r_.StdOut(); }

  private:
    tethra::RSh& r_;
};

} // namespace

int ConnectTimeLimitSeconds() {
    long secs = reg::ServiceLimit("ConnectTimeLimit", kDefaultConnectTimeLimitSeconds);
    // An hour is more than any check should wait; beyond it the value is
    // taken for a slip (and would overflow in milliseconds).
    return secs > kMaxConnectTimeLimitSeconds ? kDefaultConnectTimeLimitSeconds : int(secs);
}

bool RunSocketItem(tethra::Socket& socket, tethra::RSh& rsh, NodeConfig& item,
                   CheckOutcome& outcome) {
    // The one-hour cap keeps this value small: 3600 s becomes 3,600,000 ms, well inside int32_t.
    const int32_t limitMs = ConnectTimeLimitSeconds() * 1000;
    switch (item.Type) {
    case MonitorFtp:
        RewriteFtpItem(item);
        // The rewritten item takes the Tcp/Ip path: the port comes from "host:port" or is 21,
        // nothing is sent, and "220" is expected.
        [[fallthrough]];
    case MonitorTcpIp:
    case MonitorPop3:
    case MonitorSmtp: {
        socket.SetConnectTimeLimit(limitMs);
        TethraSocket s(socket);
        RunTcpDialogue(s, TcpRequestOf(item), outcome);
        return true;
    }
    case MonitorRsh: {
        rsh.SetConnectTimeLimit(limitMs);
        // The run limit is fixed; only the connect limit comes from the registry.
        rsh.SetRunTimeLimit(kRshRunLimitMs);
        TethraRsh r(rsh);
        RunRshCheck(r, item, outcome);
        return true;
    }
    // Any other type leaves the item and the outcome untouched, and the caller learns it from the
    // false result.
    default:
        return false;
    }
}

} // namespace wdl
