/*
 * Initial, Check and Apply triples for the Tcp/Ip family, Http/Https, Ftp and the remote shell.
 * Every Apply calls SetType before writing, so a proxy password dropped when leaving a type is
 * gone before the new values land. Http and Ftp share ReadProxy and WriteAccounts, which address
 * the same five proxy values at different slots through ProxyPlace. A URL is stored split into
 * ParamServer and a path parameter. Initial joins the two again, so the scheme typed earlier is
 * not shown.
 */
#include "console/rules/setup_network.h"

#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/text_clean.h"
#include "console/core/general_page.h"

namespace wdl::console {

namespace {

// Typed numbers are re-encoded. A value beyond int32 is clamped to its bound before it is stored.
std::string Decimal(const std::string& text) {
    return std::to_string(ClampInt32(ParseNumber(Trim(text).c_str())));
}

// Where the Http/Https and Ftp dialogs keep the proxy: the byte code of
// "Use a proxy" (authentication is the next one) and the parameter index
// of the address (login and password follow).
struct ProxyPlace {
    // Byte code index of "Use a proxy"; authentication is at flag + 1.
    size_t flag;
    // Param index of the proxy address; the login follows at param + 1 and the password at param +
    // 2.
    size_t param;
};

ProxyFields ReadProxy(const NodeConfig& s, ProxyPlace at) {
    return {ByteFlag(s.ParamByteCodes, at.flag), s.Param[at.param],
            ByteFlag(s.ParamByteCodes, at.flag + 1), s.Param[at.param + 1], s.Param[at.param + 2]};
}

// The site account and the proxy rows.
void WriteAccounts(NodeConfig& copy, const std::string& login, const std::string& password,
                   const ProxyFields& p, ProxyPlace at) {
    copy.ParamLogin = FieldValue(Trim(login));
    copy.ParamPassword = FieldValue(password);
    SetByteFlag(copy.ParamByteCodes, at.flag, p.useProxy);
    copy.Param[at.param] = FieldValue(Trim(p.proxy));
    SetByteFlag(copy.ParamByteCodes, at.flag + 1, p.proxyAuth);
    copy.Param[at.param + 1] = FieldValue(Trim(p.proxyLogin));
    copy.Param[at.param + 2] = FieldValue(p.proxyPassword);
}

// Http puts the proxy flags at codes 2 and 3 and the values at Param[3..5]. The password is
// therefore Param[5], the slot SetType clears when leaving Http.
constexpr ProxyPlace kHttpProxy{2, 3};
// Ftp puts the proxy flags at codes 1 and 2 and the values at Param[1..3], after the path in
// Param[0].
constexpr ProxyPlace kFtpProxy{1, 1};

} // namespace

// ---- Tcp/Ip, Pop3, Smtp ----

TcpFields TcpInitial(const NodeConfig& copy, int32_t type, const std::string& root) {
    const NodeConfig s = SetupStart(copy, type, root);
    // The port shows "80" when the stored Param[0] reads as 0 or is empty.
    return {s.ParamServer, NonZeroOr(s.Param[0], "80"),   ByteFlag(s.ParamByteCodes, 0),
            s.Param[1],    ByteFlag(s.ParamByteCodes, 1), s.Param[2]};
}

Verdict CheckTcp(const TcpFields& f) {
    if (ServerName(f.server).empty()) return Refuse("Hostname is empty");
    // The command is not trimmed here, so a command of blanks passes. Only an empty one is
    // refused.
    if (f.sendCommand && SingleLine(f.command).empty()) return Refuse("Command string is empty");
    if (f.matchResponse && SingleLine(f.response).empty())
        return Refuse("Response string is empty");
    return {};
}

void ApplyTcp(NodeConfig& copy, int32_t type, const TcpFields& f) {
    SetType(copy, type);
    copy.ParamServer = ServerName(f.server);
    copy.Param[0] = Decimal(f.port);
    SetByteFlag(copy.ParamByteCodes, 0, f.sendCommand);
    copy.Param[1] = FieldValue(f.command);
    SetByteFlag(copy.ParamByteCodes, 1, f.matchResponse);
    copy.Param[2] = FieldValue(f.response);
}

// ---- Http/Https ----

HttpFields HttpInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorHttp, root);
    HttpFields f;
    // "example.com" and "/status" show as "example.com/status".
    f.url = s.ParamServer + s.Param[1];
    f.verifyServer = ByteFlag(s.ParamByteCodes, 4);
    f.mustContain = ByteFlag(s.ParamByteCodes, 0);
    f.match = s.Param[2];
    f.siteAuth = ByteFlag(s.ParamByteCodes, 1);
    f.login = s.ParamLogin;
    f.password = s.ParamPassword;
    f.proxy = ReadProxy(s, kHttpProxy);
    return f;
}

Verdict CheckHttp(const HttpFields& f) {
    if (Trim(SingleLine(f.url)).empty()) return Refuse("Please enter the URL");
    if (f.mustContain && SingleLine(f.match).empty())
        return Refuse("Please enter the text to be matched");
    return {};
}

void ApplyHttp(NodeConfig& copy, const HttpFields& f) {
    const UrlParts url = SplitUrl(Trim(f.url), false);
    SetType(copy, MonitorHttp);
    copy.ParamServer = FieldValue(url.server);
    copy.Param[1] = FieldValue(url.path);
    SetByteFlag(copy.ParamByteCodes, 4, f.verifyServer);
    SetByteFlag(copy.ParamByteCodes, 0, f.mustContain);
    copy.Param[2] = FieldValue(f.match);
    SetByteFlag(copy.ParamByteCodes, 1, f.siteAuth);
    WriteAccounts(copy, f.login, f.password, f.proxy, kHttpProxy);
}

// ---- Ftp ----

FtpFields FtpInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorFtp, root);
    FtpFields f;
    f.url = s.ParamServer + s.Param[0];
    f.siteAuth = ByteFlag(s.ParamByteCodes, 0);
    f.login = s.ParamLogin;
    f.password = s.ParamPassword;
    f.proxy = ReadProxy(s, kFtpProxy);
    return f;
}

Verdict CheckFtp(const FtpFields& f) {
    if (Trim(SingleLine(f.url)).empty()) return Refuse("Please enter the URL");
    return {};
}

void ApplyFtp(NodeConfig& copy, const FtpFields& f) {
    const UrlParts url = SplitUrl(Trim(f.url), true);
    SetType(copy, MonitorFtp);
    copy.ParamServer = FieldValue(url.server);
    copy.Param[0] = FieldValue(url.path);
    SetByteFlag(copy.ParamByteCodes, 0, f.siteAuth);
    WriteAccounts(copy, f.login, f.password, f.proxy, kFtpProxy);
}

// ---- remote shell ----

RshFields RshInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorRsh, root);
    // The timeout defaults to "3000" only when Param[2] is empty. A stored "0" is kept, unlike the
    // Tcp port.
    return {s.ParamServer, s.ParamLogin,
            s.Param[0],    s.Param[2].empty() ? "3000" : s.Param[2],
            s.Param[1],    ByteFlag(s.ParamByteCodes, 0)};
}

Verdict CheckRsh(const RshFields& f) {
    if (Trim(SingleLine(f.host)).empty()) return Refuse("Please enter the host");
    if (Trim(SingleLine(f.command)).empty()) return Refuse("Please enter a command");
    long v = 0;
    std::string range;
    // ParseBoundedInt accepts 0 to 10000. The text it leaves in range becomes the refusal, shown
    // with the error icon.
    if (!ParseBoundedInt(f.timeout, 0, 10000, v, range)) return {range, true};
    // Unlike the Tcp match, this match string is required whatever errorOnMatch says.
    if (SingleLine(f.match).empty()) return Refuse("Please enter the string to be matched");
    return {};
}

void ApplyRsh(NodeConfig& copy, const RshFields& f) {
    SetType(copy, MonitorRsh);
    copy.ParamServer = FieldValue(Trim(f.host));
    copy.ParamLogin = FieldValue(Trim(f.user));
    copy.Param[0] = FieldValue(f.command);
    copy.Param[2] = Decimal(f.timeout);
    copy.Param[1] = FieldValue(f.match);
    // ParamByteCodes is replaced by one character, so any characters beyond index 0 are dropped.
    copy.ParamByteCodes.assign(1, f.errorOnMatch ? '1' : '0');
}

} // namespace wdl::console
