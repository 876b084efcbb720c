#include "service/actions/action_notify_pager.h"

#include "platform/clock.h"
#include "service/actions/action_log.h"
#include "service/actions/action_wait.h"

#include <cstring>

namespace wdl {

namespace {

constexpr const char* kActionName = "Pager";

const ActionRegistration registration(ActionSlot::Pager, [](ConfigStore& store) {
    return std::make_unique<CActionNotifyPager>(store);
});

// A CR or other control character inside the command would end it early or
// send the modem a second command.
std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

} // namespace

std::string DialCommand(bool pulse, const std::string& prefix, const std::string& number) {
    return std::string("ATD") + (pulse ? "P" : "T") + Printable(prefix) + Printable(number);
}

void CActionNotifyPager::Execute(const ConfigNode& item, bool failure, bool recovery) {
    const PagerGroup* group = failure    ? &item.NotifyPagerOffline
                              : recovery ? &item.NotifyPagerOnline
                                         : nullptr;
    if (!group || !group->Enabled) return;
    ReadPager(store_, settings_);
    Dial(item, DialCommand(settings_.Pulse != 0, settings_.DialPrefix, group->Number));
}

void CActionNotifyPager::Dial(const ConfigNode& item, const std::string& command) {
    if (!port_) port_ = std::make_unique<serial::SerialPort>();
    serial::SerialPort& p = *port_;
    const std::string target = "port " + std::to_string(settings_.Port);
    p.SetPort(settings_.Port);
    p.SetBaudRate(settings_.BaudRate);
    p.SetHardwareFlowControl(settings_.HwFlowControl);
    p.SetSoftwareFlowControl(settings_.SwFlowControl);
    p.Open();
    if (p.LastError() != 0) {
        // Nothing is open: no close; the next dial opens again.
        LogActionFailure(kActionName, item, target, p.LastError(),
                         std::string("open failed: ") + std::strerror(p.LastError()));
        return;
    }
    p.WriteString(command);
    if (p.LastError() == 0) {
        // Time for the call to be set up; a stop of the service ends it.
        Clock& clock = Clock::get();
        const uint64_t start = clock.tickMs();
        while (clock.tickMs() - start < kPagerCallMs && !ActionStopping())
            clock.sleepMs(1000);
    } else {
        LogActionFailure(kActionName, item, target, p.LastError(),
                         std::string("dial command not written: ") + std::strerror(p.LastError()));
    }
    p.Close();
}

} // namespace wdl
