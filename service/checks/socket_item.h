// One socket-based item run on the component's objects: the type decides
// between the TCP dialogue (Tcp/Ip, Pop3, Smtp, and Ftp after its rewrite)
// and the remote shell check. The check threads and the test probe share it.
#pragma once

#include "config/config_node.h"
#include "service/checks/check_icmp.h"

#include <cstdint>

namespace wdl {

namespace tethra {
class Socket;
class RSh;
} // namespace tethra

// Registry value "ConnectTimeLimit" (seconds) under
// HKEY_LOCAL_MACHINE\Software\Orvanta\Wardline: how long a check waits for
// a connection. 21 when absent, not a positive number, or above an hour.
inline constexpr int kDefaultConnectTimeLimitSeconds = 21;
inline constexpr int kMaxConnectTimeLimitSeconds = 3600;
int ConnectTimeLimitSeconds();

// A remote shell run ends after this long, whatever the server still sends.
inline constexpr int32_t kRshRunLimitMs = 60000;

// Runs `item` (its type one of the socket types) and fills the outcome.
// False for a type that is not a socket check. The item is the thread's
// copy: an Ftp item is rewritten in it.
bool RunSocketItem(tethra::Socket& socket, tethra::RSh& rsh, NodeConfig& item,
                   CheckOutcome& outcome);

} // namespace wdl
