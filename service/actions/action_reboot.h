// CActionReboot: reboots the item's computer when the item fails, with a
// message to its users and 30 seconds' notice. Everything comes from the
// item; no global setting applies.
#pragma once

#include "service/actions/action.h"

#include <string>

namespace wdl {

inline constexpr int kRebootDelaySeconds = 30;

class CActionReboot : public CActionBase {
  public:
    // `busAddress`: where logind is reached; "" for the system bus.
    explicit CActionReboot(ConfigStore& store, std::string busAddress = {});

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    void RebootThisComputer(const ConfigNode& item);

    std::string busAddress_;
};

// The computer a reboot or restart acts on: nothing when the name is empty
// or starts with a blank (which turns both off); a leading "\\" dropped.
bool UsableComputer(const std::string& name, std::string& computer);

} // namespace wdl
