/*
 * Runs the ODBC and MS SQL items on one worker thread through a database plug-in that the start
 * hook loads. When the plug-in exports SetLoginTimeout, the login time limit from the service
 * settings is passed to it once, at load. Each check binds the check function, calls it with the
 * item's server, login and password, and turns the result code and text into the item's outcome.
 * An unloaded or unbound plug-in gives status 0 with a fixed text.
 */
#include "service/checks/thread_check_msdb.h"

#include "config/monitor_types.h"
#include "plugins/odbc/odbc_texts.h"
#include "platform/registry.h"
#include "service/checks/check_database.h"

namespace wdl {

namespace {
constexpr int kTextSize = 384;
}

CThreadCheckMsDb::CThreadCheckMsDb(CThreadBase* owner, int index, std::string pluginDir)
    : CThreadCheck(owner, CheckPool::Odbc, index),
      plugin_(pluginDir.empty() ? ProgramDirectory() : pluginDir, kOdbcPluginFile) {}

CThreadCheckMsDb::~CThreadCheckMsDb() {
    // The worker uses the plug-in: it must end first.
    EndThread();
}

int CThreadCheckMsDb::OnStart() {
    if (IsInitialised()) return 1;
    if (plugin_.Load()) {
        if (auto setTimeout = reinterpret_cast<void (*)(long)>(plugin_.Optional("SetLoginTimeout")))
            setTimeout(reg::ServiceLimit("OdbcLoginTimeLimit", odbc::kDefaultLoginTimeout));
    }
    SetInitialised(true);
    return 1;
}

int CThreadCheckMsDb::OnStop() {
    plugin_.Unload();
    SetInitialised(false);
    return 1;
}

bool CThreadCheckMsDb::RunCheck(ConfigNode& record) {
    if (record.Type != MonitorOdbc && record.Type != MonitorMsSql) return false;
    if (!plugin_.Loaded()) {
        SetOutcome(record, 0, kOdbcNotLoadedText);
        return true;
    }
    auto check = plugin_.BindCheck();
    if (!check) {
        SetOutcome(record, 0, kOdbcNotBoundText);
        return true;
    }
    // Zeroed, so the text is empty if the plug-in writes nothing into it.
    char text[kTextSize] = {0};
    int result = check(record.ParamServer.c_str(), record.ParamLogin.c_str(),
                       record.ParamPassword.c_str(), text, kTextSize);
    DatabaseOutcome outcome = OdbcOutcome(result, text);
    SetOutcome(record, outcome.code, outcome.text);
    return true;
}

} // namespace wdl
