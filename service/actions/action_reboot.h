// CActionReboot: reboots the item's computer when the item fails, with a
// message to its users and 30 seconds' notice. Everything comes from the
// item; no global setting applies.
#pragma once

#include "platform/remote_shutdown.h"
#include "service/actions/action.h"

#include <optional>
#include <string>

namespace wdl {

inline constexpr int kRebootDelaySeconds = 30;

class CActionReboot : public CActionBase {
  public:
    // `busAddress`: where logind is reached; "" for the system bus.
    // `remote`: how other computers are asked; libnetapi when null.
    explicit CActionReboot(ConfigStore& store, std::string busAddress = {},
                           power::RemoteShutdown* remote = nullptr);

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    void RebootThisComputer(const ConfigNode& item);
    // With the item's account when it has one. Whether the account may shut
    // the computer down is for that computer to say: nothing is checked here.
    void RebootOtherComputer(const ConfigNode& item, const std::string& computer);

    std::string busAddress_;
    power::RemoteShutdown& remote_;
};

// "Orvanta Wardline has forced the system to reboot."
std::string RebootText();

// The computer a reboot or restart acts on: nothing when the name is empty
// or starts with a blank (which turns both off); a leading "\\" dropped.
bool UsableComputer(const std::string& name, std::string& computer);

// The account an item gives for another computer: its login when
// ParamIsLogin is set, else none (anonymous).
std::optional<smb::Account> ItemAccount(const ConfigNode& item);

} // namespace wdl
