// CThreadCheckWin32: the check thread of Disk Space, Service, File Existence
// and Event Log. It holds no resources of its own; each check makes what it
// needs (an SMB session, a bus connection, a journal reader) and frees it at
// its end. The service-name cache lives as long as the thread.
#pragma once

#include "service/checks/check_service.h"
#include "service/checks/thread_check.h"
#include "service/checks/win32_env.h"

namespace wdl {

class CThreadCheckWin32 : public CThreadCheck {
  public:
    using ServiceManagerFactory = decltype(Win32Env::serviceManagers);

    // `services` opens service managers; this computer's systemd and the
    // remote service control by default.
    CThreadCheckWin32(CThreadBase* owner, int index, ServiceManagerFactory services = {});
    ~CThreadCheckWin32() override;

    // The real service managers: "" is this computer.
    static std::unique_ptr<svc::ServiceManager>
    DefaultServiceManager(const std::string& server, const std::optional<smb::Account>& account);

  protected:
    bool RunCheck(ConfigNode& record) override;

  private:
    ServiceManagerFactory services_;
    // Used on the worker thread only.
    ServiceNameCache names_;
};

} // namespace wdl
