// Rebooting another computer: the Windows remote shutdown request (the
// initshutdown pipe over SMB) through Samba's libnetapi, NetShutdownInit.
//
// libnetapi keeps one process-wide context and caches its SMB connections
// by server name, whatever account made them: a cached connection would let
// a later item with a wrong password reboot the computer with the earlier
// item's account. Only freeing the context closes them, so every request
// sets its account on the context, and the context is freed and made anew
// before the Samba lock is released (freeing it also drops Samba's global
// configuration, which libsmbclient needs; the new context loads it again).
// The password reaches the library only through libnetapi_set_password.
#pragma once

#include "platform/smb_client.h"

#include <cstdint>
#include <optional>
#include <string>

namespace wdl::power {

struct RemoteShutdownRequest {
    std::string server;
    std::optional<smb::Account> account; // anonymous without one
    std::string message;
    uint32_t seconds = 0;
    bool forceApps = false;
    bool reboot = false;
};

struct RemoteShutdownResult {
    uint32_t code = 0; // 0, or the Windows error code of the failure
    std::string text;  // libnetapi's text for the code
};

class RemoteShutdown {
  public:
    virtual ~RemoteShutdown() = default;
    virtual RemoteShutdownResult Initiate(const RemoteShutdownRequest& request) = 0;
};

// NetShutdownInit under the process-wide Samba lock.
RemoteShutdown& NetapiShutdown();

} // namespace wdl::power
