// CAction: one reaction of the report thread to an item's final result. The
// report thread offers every final update to each action in a fixed order,
// with the two events; the action decides for itself whether it fires and
// handles its own failures (it reports nothing back).
#pragma once

#include "config/config_node.h"

namespace wdl {

class CAction {
  public:
    virtual ~CAction() = default;
    // `goneDown`: the item has just entered Failure; `comeBack`: it has just
    // recovered from Failure. Runs on the report thread.
    virtual void Handle(const ConfigNode& item, bool goneDown, bool comeBack) = 0;
};

// The report thread's action slots, in the order an update is offered to
// them.
enum class ActionSlot : int {
    NetworkMessage = 0,
    EmailSms = 1,
    RestartService = 2,
    Reboot = 3,
    Program = 4,
    Pager = 5,
};
inline constexpr int kActionSlotCount = 6;

} // namespace wdl
