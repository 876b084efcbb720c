/*
 * Runs the Http items on one worker thread. The start hook opens the HTTP library from the given
 * directory, or from the program directory when none was given. A failed open is logged, but the
 * thread is still marked initialised, so each check goes ahead and reports the reason. Each check
 * binds the functions anew, pushes the current limits when the library exports a setter, then runs
 * the item; the stop hook closes the library.
 */
#include "service/checks/thread_check_http.h"

#include "config/monitor_types.h"
#include "platform/system_log.h"
#include "service/checks/check_http.h"
#include "service/checks/http_limits.h"

#include <syslog.h>

namespace wdl {

CThreadCheckIpHttp::CThreadCheckIpHttp(CThreadBase* owner, int index, std::string directory)
    : CThreadCheck(owner, CheckPool::Http, index), directory_(std::move(directory)) {}

CThreadCheckIpHttp::~CThreadCheckIpHttp() {
    // The worker calls into the library: it must be gone before the library.
    EndThread();
}

bool CThreadCheckIpHttp::IsLoaded() const {
    return loaded_;
}

int CThreadCheckIpHttp::OnStart() {
    if (IsInitialised()) return 1;
    loaded_ = library_.Open(directory_.empty() ? ProgramDirectory() : directory_, kHttpLibraryName);
    if (!loaded_)
        SystemLogWrite(LOG_ERR, "Cannot load " + library_.Path() + ": " + library_.Error());
    // Initialised either way: every Http item then reports the reason.
    SetInitialised(true);
    return 1;
}

int CThreadCheckIpHttp::OnStop() {
    if (loaded_) library_.Close();
    loaded_ = false;
    SetInitialised(false);
    return 1;
}

const char* CThreadCheckIpHttp::MissingResource() const {
    return loaded_ ? nullptr : kHttpNotLoadedText;
}

bool CThreadCheckIpHttp::RunCheck(ConfigNode& record) {
    // Any other record type returns false, and the record gets no outcome.
    if (record.Type != MonitorHttp) return false;
    HttpFunctions fns;
    CheckOutcome outcome;
    if (!BindHttpFunctions(library_, fns))
        outcome = {StatusUnknown, kHttpNotBoundText};
    else {
        // The limits are read again for every check, so a changed setting applies from the next
        // item on.
        if (fns.setLimits) {
            HttpLimits limits = ReadHttpLimits();
            fns.setLimits(limits.caFile.c_str(), int32_t(limits.connectSeconds),
                          int32_t(limits.receiveSeconds), int32_t(limits.checkSeconds));
        }
        RunHttpCheck(fns, record, outcome);
    }
    SetOutcome(record, outcome.code, outcome.text);
    return true;
}

} // namespace wdl
