// CActionRestartService: restarts services of the item's computer when the
// item fails, each found by its name or its display name. A service that
// does not stop in time is started all the same (the start then normally
// fails because it still runs).
#pragma once

#include "platform/service_manager.h"
#include "service/actions/action.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace wdl {

// What a service manager is made for: the computer, the item's account for
// another computer, and whether it must stop and start services (else it
// only lists them).
struct ServiceTarget {
    std::string computer;
    std::optional<smb::Account> account;
    bool control = false;
};

// Makes the service manager of a computer (this one: systemd; another one:
// svcctl). Null for a computer that cannot be named.
using ServiceManagerFactory =
    std::function<std::unique_ptr<svc::ServiceManager>(const ServiceTarget& target)>;

inline constexpr uint32_t kServiceWaitMs = 10'000; // per stop and per start

class CActionRestartService : public CActionBase {
  public:
    explicit CActionRestartService(ConfigStore& store, ServiceManagerFactory factory = {});

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    // The key (unit) name of the service called `name` by its key or its
    // display name, ignoring case; the first in name order. Another
    // computer's list comes from its service manager (svcctl), not from its
    // registry: the remote registry service is off on current Windows.
    std::optional<std::string> FindServiceKey(const ConfigNode& item, const ServiceTarget& target,
                                              const std::string& name);
    void RestartService(const ConfigNode& item, const ServiceTarget& target,
                        const std::string& key);
    // Waits in 1-second steps while `pending` holds for the state, up to
    // kServiceWaitMs after the first read.
    template <typename Pending> void WaitWhile(svc::ServiceManager& m, Pending pending);
    void Log(const ConfigNode& item, const std::string& computer, const std::string& service,
             int code, const std::string& text);

    ServiceManagerFactory factory_;
};

} // namespace wdl
