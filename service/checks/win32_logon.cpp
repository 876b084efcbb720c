/*
 * Turns an item's server setting into a UNC name and, when the item asks for a logon, opens an SMB
 * session as its account and probes the share before the check runs. RemoteLogonName normalises
 * the name, and RemoteLogon acts on it. Every failure clears both the session and the account in
 * env, so no half-made logon reaches the check.
 */
#include "service/checks/win32_logon.h"

#include "config/monitor_types.h"
#include "platform/unc_path.h"

#include <strings.h>

namespace wdl {

std::string RemoteLogonName(const std::string& server) {
    if (server.empty()) return {};
    if (server.rfind("\\\\", 0) != 0) return "\\\\" + server + "\\ipc$";
    // Searching from index 2 skips the leading two backslashes, so the first backslash found ends
    // the server name.
    size_t afterServer = server.find('\\', 2);
    if (afterServer == std::string::npos) return server + "\\ipc$";
    size_t afterShare = server.find('\\', afterServer + 1);
    return afterShare == std::string::npos ? server : server.substr(0, afterShare);
}

bool RemoteLogon(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome) {
    if (record.ParamIsLogin == 0) return true;
    auto fail = [&] {
        env.session.reset();
        env.account.reset();
        outcome.code = StatusUnknown;
        outcome.text = FormatText(kLogonFailureText, record.ParamLogin.c_str());
        return false;
    };
    const std::string name = RemoteLogonName(record.ParamServer);
    if (name.empty()) return fail();
    // Event Log items need only a non-empty name: no UNC parsing and no session.
    if (record.Type == MonitorEventLog) return true;
    auto unc = unc::Parse(name);
    if (!unc) return fail();
    if (unc::IsThisComputer(unc->server)) return true;
    if (!unc::IsValidServerName(unc->server)) return fail();
    std::string share = unc->share.empty() ? "ipc$" : unc->share;
    env.account = smb::MakeAccount(record.ParamLogin, record.ParamPassword);
    env.session = smb::Session::Open(env.account);
    // A null session and a nonzero probe result both count as failure.
    if (!env.session || env.session->ProbeShare(unc->server, share) != 0) return fail();
    return true;
}

} // namespace wdl
