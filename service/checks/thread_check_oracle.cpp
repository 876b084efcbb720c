/*
 * Runs the Oracle items on one worker thread. The plug-in is loaded at the first Oracle check
 * rather than in the start hook. tried_ limits that to one attempt for the object's life, so a
 * stop hook that unloads it is not followed by a reload. Each check either probes with a fixed
 * dummy account or logs on with the item's credentials, and OracleOutcome reads the result
 * according to that mode.
 */
#include "service/checks/thread_check_oracle.h"

#include "config/monitor_types.h"
#include "service/checks/check_database.h"

namespace wdl {

namespace {
constexpr int kTextSize = 384;
}

CThreadCheckOracleDb::CThreadCheckOracleDb(CThreadBase* owner, int index, std::string pluginDir)
    : CThreadCheck(owner, CheckPool::Oracle, index),
      plugin_(pluginDir.empty() ? ProgramDirectory() : pluginDir, kOraclePluginFile) {}

CThreadCheckOracleDb::~CThreadCheckOracleDb() {
    EndThread();
}

int CThreadCheckOracleDb::OnStart() {
    SetInitialised(true);
    return 1;
}

int CThreadCheckOracleDb::OnStop() {
    plugin_.Unload();
    SetInitialised(false);
    return 1;
}

bool CThreadCheckOracleDb::RunCheck(ConfigNode& record) {
    if (record.Type != MonitorOracle) return false;
    if (!tried_) {
        tried_ = true;
        plugin_.Load();
    }
    if (!plugin_.Loaded()) {
        SetOutcome(record, 0, kOracleNotLoadedText);
        return true;
    }
    auto check = plugin_.BindCheck();
    if (!check) {
        SetOutcome(record, 0, kOracleNotBoundText);
        return true;
    }
    // Probe mode unless the first byte code asks for a logon: a refused
    // dummy account is enough to show a running database.
    const bool probe = !record.ParamByteCodes.empty() && record.ParamByteCodes[0] == '0';
    char text[kTextSize] = {0};
    // With ParamByteCodes "01" the probe account is used; with "" or "1…" the item's own login and
    // password are used.
    int result = probe ? check(record.ParamServer.c_str(), kOracleProbeUser, kOracleProbePassword,
                               text, kTextSize)
                       : check(record.ParamServer.c_str(), record.ParamLogin.c_str(),
                               record.ParamPassword.c_str(), text, kTextSize);
    DatabaseOutcome outcome = OracleOutcome(probe, result, text);
    SetOutcome(record, outcome.code, outcome.text);
    return true;
}

} // namespace wdl
