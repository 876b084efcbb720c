// CThreadCheckIpHttp: the one check thread of the Http/Https items. It loads
// libwdlhttp.so from the program directory when it starts and keeps it until
// it stops; without the library it still runs and answers every item with
// the reason. The functions are bound anew for each check.
#pragma once

#include "platform/plugin_library.h"
#include "service/checks/thread_check.h"

#include <atomic>
#include <string>

namespace wdl {

class CThreadCheckIpHttp : public CThreadCheck {
  public:
    // `directory` holds the plug-in; empty means the program directory.
    CThreadCheckIpHttp(CThreadBase* owner, int index, std::string directory = {});
    ~CThreadCheckIpHttp() override;

    bool IsLoaded() const;

  protected:
    int OnStart() override;
    int OnStop() override;
    const char* MissingResource() const override;
    bool RunCheck(ConfigNode& record) override;

  private:
    const std::string directory_;
    // Used on the worker thread only (hooks and checks), and by the
    // destructor once the worker has ended.
    PluginLibrary library_;
    std::atomic<bool> loaded_{false};
};

} // namespace wdl
