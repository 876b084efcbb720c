// CAction: one reaction of the service to an item that has just failed or
// just recovered. The report thread hands every such event to the action
// thread, which offers it to each action in a fixed order; an action decides
// by its own enabled keys whether it fires, and deals with its own failures
// (it logs them, reports nothing back).
#pragma once

#include "config/config_node.h"

#include <functional>
#include <memory>

namespace wdl {

struct ConfigStore;

class CAction {
  public:
    virtual ~CAction() = default;
    // `failure`: the item has just entered Failure; `recovery`: it has just
    // come back from Failure. Runs on the action thread, one event at a time.
    virtual void Execute(const ConfigNode& item, bool failure, bool recovery) = 0;
};

// Actions that read global settings: they keep the action thread's store
// and refill their working copies of the settings at every Execute, so what
// the console saves applies from the next event on.
class CActionBase : public CAction {
  public:
    explicit CActionBase(ConfigStore& store) : store_(store) {}

  protected:
    ConfigStore& store_;
};

// The action slots, in the order an event is offered to them.
enum class ActionSlot : int {
    NetworkMessage = 0,
    EmailSms = 1,
    RestartService = 2,
    Reboot = 3,
    Program = 4,
    Pager = 5,
};
inline constexpr int kActionSlotCount = 6;

// The service's own actions register a factory from their own file, as the
// threads do (thread_registry.h):
//
//   static const wdl::ActionRegistration reg(wdl::ActionSlot::Pager,
//       [](wdl::ConfigStore& store) { return std::make_unique<CActionNotifyPager>(store); });
//
// The report thread of the service creates every registered action (with
// the action thread's store), tests fill the slots they need by hand.
using ActionFactory = std::function<std::unique_ptr<CAction>(ConfigStore& store)>;
struct ActionRegistration {
    ActionRegistration(ActionSlot slot, ActionFactory factory);
};
const ActionFactory& RegisteredAction(ActionSlot slot);

} // namespace wdl
