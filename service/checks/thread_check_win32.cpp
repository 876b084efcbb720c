/*
 * Runs Disk Space, Service, File Existence and Event Log items on one worker thread. Each check
 * builds a fresh Win32Env holding the halt test and the service manager factory. It runs
 * RemoteLogon first and stops with that outcome if the logon fails; otherwise it dispatches to the
 * check for the item's type. The service-name cache is kept across checks, while the environment
 * and any session it opens last for one check only.
 */
#include "service/checks/thread_check_win32.h"

#include "config/monitor_types.h"
#include "platform/unc_path.h"
#include "service/checks/check_disk.h"
#include "service/checks/check_eventlog.h"
#include "service/checks/check_file.h"
#include "service/checks/win32_logon.h"

namespace wdl {

CThreadCheckWin32::CThreadCheckWin32(CThreadBase* owner, int index, ServiceManagerFactory services)
    : CThreadCheck(owner, CheckPool::Win32, index),
      services_(services ? std::move(services) : ServiceManagerFactory(DefaultServiceManager)) {}

CThreadCheckWin32::~CThreadCheckWin32() {
    // The worker uses the cache and the factory: it must end first.
    EndThread();
}

std::unique_ptr<svc::ServiceManager>
CThreadCheckWin32::DefaultServiceManager(const std::string& server,
                                         const std::optional<smb::Account>& account) {
    // An empty server opens this computer's manager; a name that is not a valid server name gives
    // nullptr instead of a remote attempt.
    if (server.empty()) return svc::OpenLocalServiceManager();
    if (!unc::IsValidServerName(server)) return nullptr;
    return svc::OpenRemoteServiceManager(server, account);
}

bool CThreadCheckWin32::RunCheck(ConfigNode& record) {
    switch (record.Type) {
    case MonitorDiskSpace:
    case MonitorService:
    case MonitorFileExistence:
    case MonitorEventLog:
        break;
    default:
        return false;
    }
    Win32Env env;
    // The halt test reads this thread's state, so a check can see a halt request while it is
    // working.
    env.halted = [this] { return IsHalted(); };
    env.serviceManagers = services_;
    CheckOutcome outcome;
    if (!RemoteLogon(record, env, outcome)) {
        SetOutcome(record, outcome.code, outcome.text);
        return true;
    }
    switch (record.Type) {
    case MonitorDiskSpace:
        CheckDisk(record, env, outcome);
        break;
    case MonitorService:
        CheckService(record, env, names_, outcome);
        break;
    case MonitorFileExistence:
        CheckFile(record, env, outcome);
        break;
    case MonitorEventLog:
        // Halted during the read: no outcome, the record goes back as it is.
        if (!CheckEventLog(record, env, outcome)) return true;
        break;
    }
    SetOutcome(record, outcome.code, outcome.text);
    return true;
}

} // namespace wdl
