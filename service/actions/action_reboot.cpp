/*
 * Reboots an item's computer after the item fails. Execute turns the item's RestartThisComputer
 * into a computer name. It then either schedules a reboot of this computer through logind, with a
 * wall message, or asks another computer through remote_, using the item's account. A name that is
 * empty or starts with a blank turns the action off silently. Every other refusal is logged with
 * its code and reason.
 */
#include "service/actions/action_reboot.h"

#include "platform/clock.h"
#include "platform/shutdown.h"
#include "platform/unc_path.h"
#include "service/actions/action_log.h"

#include <cerrno>
#include <cstdio>

namespace wdl {

namespace {

constexpr const char* kActionName = "Reboot";

const ActionRegistration registration(ActionSlot::Reboot, [](ConfigStore& store) {
    return std::make_unique<CActionReboot>(store);
});

} // namespace

// For "\\srv" this gives "srv", and "srv" stays "srv". For " srv" or "" it returns false and
// leaves computer untouched.
bool UsableComputer(const std::string& name, std::string& computer) {
    if (name.empty() || name.front() == ' ') return false;
    computer = name.rfind("\\\\", 0) == 0 ? name.substr(2) : name;
    return true;
}

// ParamIsLogin of 0 gives no account, so the other computer is asked anonymously.
std::optional<smb::Account> ItemAccount(const ConfigNode& item) {
    if (item.ParamIsLogin == 0) return std::nullopt;
    return smb::MakeAccount(item.ParamLogin, item.ParamPassword);
}

std::string RebootText() {
    char text[128];
    std::snprintf(text, sizeof text, "%s has forced the system to reboot.", "Orvanta Wardline");
    return text;
}

CActionReboot::CActionReboot(ConfigStore& store, std::string busAddress,
                             power::RemoteShutdown* remote)
    : CActionBase(store), busAddress_(std::move(busAddress)),
      remote_(remote ? *remote : power::NetapiShutdown()) {}

void CActionReboot::Execute(const ConfigNode& item, bool failure, bool /*recovery*/) {
    // Recovery events never reboot; only a failure of an item with RebootOnFailure does.
    if (!failure || !item.RebootOnFailure) return;
    std::string computer;
    if (!UsableComputer(item.RestartThisComputer, computer)) return;
    // This computer is recognised before any name check, so only other computers must pass
    // IsValidServerName.
    if (unc::IsThisComputer(computer)) {
        RebootThisComputer(item);
        return;
    }
    RebootOtherComputer(item, computer);
}

void CActionReboot::RebootOtherComputer(const ConfigNode& item, const std::string& computer) {
    const std::string target = "computer \"" + computer + "\"";
    if (!unc::IsValidServerName(computer)) {
        LogActionFailure(kActionName, item, target, EINVAL, "not rebooted: not a computer name");
        return;
    }
    power::RemoteShutdownRequest request;
    request.server = computer;
    request.account = ItemAccount(item);
    request.message = RebootText();
    // The other computer gets the same 30 seconds' notice, and open applications are closed by
    // force.
    request.seconds = kRebootDelaySeconds;
    request.forceApps = true;
    request.reboot = true;
    const power::RemoteShutdownResult out = remote_.Initiate(request);
    // A nonzero code is logged with the text the remote call returned.
    if (out.code != 0)
        LogActionFailure(kActionName, item, target, int(out.code), "not rebooted: " + out.text);
}

void CActionReboot::RebootThisComputer(const ConfigNode& item) {
    const std::string target = "this computer";
    // The capability is tested first so that logind is not contacted when the reboot could not be
    // allowed.
    if (!power::HasRebootCapability()) {
        LogActionFailure(kActionName, item, target, EPERM,
                         "not rebooted: the service lacks CAP_SYS_BOOT");
        return;
    }
    power::RebootRequest request;
    request.busAddress = busAddress_;
    request.wallText = RebootText();
    // The time is in microseconds. For example, now() = 1000 s gives (1000 + 30) × 1,000,000 =
    // 1,030,000,000.
    request.atUsec = uint64_t(Clock::get().now() + kRebootDelaySeconds) * 1'000'000u;
    const power::RebootOutcome out = power::ScheduleReboot(request);
    // Without a connection the other two results mean nothing, so only this failure is logged.
    if (out.connect.error != 0) {
        LogActionFailure(kActionName, item, target, out.connect.error,
                         "logind not reached: " + out.connect.message);
        return;
    }
    // The wall and schedule results are logged independently; a refused wall message still lets
    // the schedule result be reported.
    if (out.wall.error != 0)
        LogActionFailure(kActionName, item, target, out.wall.error,
                         "wall message refused: " + out.wall.message);
    if (out.schedule.error != 0)
        LogActionFailure(kActionName, item, target, out.schedule.error,
                         "reboot refused: " + out.schedule.message);
}

} // namespace wdl
