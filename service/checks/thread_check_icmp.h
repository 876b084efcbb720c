// CThreadCheckIpIcmp: the check thread of the ping check. It holds one raw
// ICMP socket for its whole life, opened in the start hook; without the
// privilege it still runs and answers every ping item with the reason.
#pragma once

#include "platform/icmp.h"
#include "service/checks/thread_check.h"

#include <functional>
#include <memory>

namespace wdl {

class CThreadCheckIpIcmp : public CThreadCheck {
  public:
    using SocketOpener = std::function<std::unique_ptr<IcmpSocket>()>;

    // `opener` makes the thread's socket; the real raw socket by default.
    CThreadCheckIpIcmp(CThreadBase* owner, int index, SocketOpener opener = {});
    ~CThreadCheckIpIcmp() override;

  protected:
    int OnStart() override;
    int OnStop() override;
    const char* MissingResource() const override;
    bool RunCheck(ConfigNode& record) override;

  private:
    SocketOpener opener_;
    // Used on the worker thread only (hooks and checks), and by the
    // destructor once the worker has ended.
    std::unique_ptr<IcmpSocket> socket_;
};

} // namespace wdl
