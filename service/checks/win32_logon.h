// The logon step of the Win32 checks: with ParamIsLogin set, the item's
// account must be able to use the remote computer before the check runs.
// The account is probed over SMB ("ipc$" by listing the server's shares,
// any other share by opening its root); the probing session then serves the
// check's own remote calls, and is freed with the check.
//
// This computer and the Event Log check need no logon: they run with the
// service's own rights (there is no logon session to borrow on Linux).
#pragma once

#include "config/config_node.h"
#include "service/checks/win32_env.h"

#include <string>

namespace wdl {

inline constexpr const char* kLogonFailureText = "Logon failure using account '%s'.";

// The name a logon connects to: "" stays ""; "pc" becomes "\\pc\ipc$";
// "\\pc" gets "\ipc$"; "\\pc\share\rest" is cut to "\\pc\share".
std::string RemoteLogonName(const std::string& server);

// Runs the logon of `record` into env. False when it failed: the outcome is
// then set and the check must not run.
bool RemoteLogon(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome);

} // namespace wdl
