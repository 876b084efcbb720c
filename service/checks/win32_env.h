// What the four checks of the Win32 threads share for one check: the SMB
// session a logon made (its account then serves every remote call of the
// check), the thread's halt test, and where service managers come from.
#pragma once

#include "platform/service_manager.h"
#include "platform/smb_client.h"
#include "service/checks/check_icmp.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wdl {

struct Win32Env {
    // The account of a successful logon; nothing runs anonymously.
    std::optional<smb::Account> account;
    // The session the logon probed with, reused by the check; the check
    // opens an anonymous one when there is none.
    std::unique_ptr<smb::Session> session;
    // True once the thread has been told to halt.
    std::function<bool()> halted = [] { return false; };
    // The service manager of a computer: "" is this computer. Nothing when
    // it cannot be had.
    std::function<std::unique_ptr<svc::ServiceManager>(const std::string& server,
                                                       const std::optional<smb::Account>&)>
        serviceManagers;

    // The session for remote calls: the logon's, else a fresh anonymous one.
    smb::Session* Smb();
};

// printf into a string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Equal without regard to ASCII letter case, as names of services, sources,
// users and computers are compared.
bool SameNoCase(const std::string& a, const std::string& b);

// A server named with leading backslashes ("\\pc") stands for the name alone.
std::string StripBackslashes(const std::string& server);
// "" and the names of this computer: the checks work locally.
bool IsLocalServer(const std::string& server);

// The flag at `position` of ParamByteCodes; a position past the end is
// neither '0' nor '1'.
char ByteCode(const std::string& byteCodes, size_t position);

} // namespace wdl
