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

bool UsableComputer(const std::string& name, std::string& computer) {
    if (name.empty() || name.front() == ' ') return false;
    computer = name.rfind("\\\\", 0) == 0 ? name.substr(2) : name;
    return true;
}

CActionReboot::CActionReboot(ConfigStore& store, std::string busAddress)
    : CActionBase(store), busAddress_(std::move(busAddress)) {}

void CActionReboot::Execute(const ConfigNode& item, bool failure, bool /*recovery*/) {
    if (!failure || !item.RebootOnFailure) return;
    std::string computer;
    if (!UsableComputer(item.RestartThisComputer, computer)) return;
    if (unc::IsThisComputer(computer)) {
        RebootThisComputer(item);
        return;
    }
    LogActionFailure(kActionName, item, "computer \"" + computer + "\"", EREMOTE,
                     "not rebooted: this build reboots this computer only");
}

void CActionReboot::RebootThisComputer(const ConfigNode& item) {
    const std::string target = "this computer";
    if (!power::HasRebootCapability()) {
        LogActionFailure(kActionName, item, target, EPERM,
                         "not rebooted: the service lacks CAP_SYS_BOOT");
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s has forced the system to reboot.", "Orvanta Wardline");
    power::RebootRequest request;
    request.busAddress = busAddress_;
    request.wallText = text;
    request.atUsec = uint64_t(Clock::get().now() + kRebootDelaySeconds) * 1'000'000u;
    const power::RebootOutcome out = power::ScheduleReboot(request);
    if (out.connect.error != 0) {
        LogActionFailure(kActionName, item, target, out.connect.error,
                         "logind not reached: " + out.connect.message);
        return;
    }
    if (out.wall.error != 0)
        LogActionFailure(kActionName, item, target, out.wall.error,
                         "wall message refused: " + out.wall.message);
    if (out.schedule.error != 0)
        LogActionFailure(kActionName, item, target, out.schedule.error,
                         "reboot refused: " + out.schedule.message);
}

} // namespace wdl
