// CThreadCheckOracleDb: the check thread of the Oracle database items. It
// loads libwdldbor.so (and through it Oracle's client) at its first request,
// once: a failed load stays failed until the service restarts.
#pragma once

#include "service/checks/database_plugin.h"
#include "service/checks/thread_check.h"

#include <string>

namespace wdl {

inline constexpr const char* kOraclePluginFile = "libwdldbor.so";

class CThreadCheckOracleDb : public CThreadCheck {
  public:
    CThreadCheckOracleDb(CThreadBase* owner, int index, std::string pluginDir = {});
    ~CThreadCheckOracleDb() override;

  protected:
    int OnStart() override;
    int OnStop() override;
    bool RunCheck(ConfigNode& record) override;

  private:
    DatabasePlugin plugin_;
    bool tried_ = false;
};

} // namespace wdl
