// CThreadCheckMsDb: the check thread of the ODBC and MS SQL database items.
// It loads libwdldbod.so once, at thread start; a failed load stays failed
// until the service restarts, and every item then says so.
#pragma once

#include "service/checks/database_plugin.h"
#include "service/checks/thread_check.h"

#include <string>

namespace wdl {

inline constexpr const char* kOdbcPluginFile = "libwdldbod.so";

class CThreadCheckMsDb : public CThreadCheck {
  public:
    // `pluginDir`: where the plug-in is looked for; the program directory
    // when empty.
    CThreadCheckMsDb(CThreadBase* owner, int index, std::string pluginDir = {});
    ~CThreadCheckMsDb() override;

  protected:
    int OnStart() override;
    int OnStop() override;
    bool RunCheck(ConfigNode& record) override;

  private:
    DatabasePlugin plugin_;
};

} // namespace wdl
