// CThreadAction: the thread the actions run on. The report thread must never
// wait for an action (a pager call takes half a minute, a mail server that
// does not answer as long per reply), so it only queues each failure or
// recovery event here and goes on with the next result. This thread offers
// the events, one at a time and in the order they came, to the action slots
// in their fixed order.
//
// The queue holds at most kMaxQueuedEvents; an event beyond that is dropped
// with a log line. At stop, waits inside an action end (action_wait.h), the
// events still queued are dropped and counted in one log line. A thread that
// still does not end (a mail server in mid-reply) is abandoned: its owner
// parks the object, actions and store included, until the process ends.
#pragma once

#include "config/config_store.h"
#include "service/actions/action.h"
#include "service/actions/action_wait.h"
#include "service/thread_base.h"

#include <array>
#include <atomic>
#include <memory>

namespace wdl {

inline constexpr int kMaxQueuedEvents = 4096;
// How long the owner waits for the thread at stop before it abandons it.
inline constexpr uint32_t kActionEndWaitMs = 1000;

class CThreadAction : public CThreadBase {
  public:
    // `store`: the thread's own (the actions read their settings from it).
    explicit CThreadAction(std::unique_ptr<ConfigStore> store, uint32_t interval = kThreadInterval);
    ~CThreadAction() override;

    ConfigStore* Store() const { return store_.get(); }
    // Fills or empties a slot; only while the thread does not run.
    void SetAction(ActionSlot slot, std::unique_ptr<CAction> action);

    // Queues a copy of `item` with its event; from the report thread.
    // 1 when queued; 0 when no event holds; -1 when dropped (queue full or
    // the thread not running).
    int PostEvent(const ConfigNode& item, bool failure, bool recovery);
    // Events queued and not yet taken up.
    int Queued() const { return queued_.load(); }

    // Ends every wait inside an action, drops what is queued, then quits.
    int Stop() override;

  protected:
    int OnStart() override;
    int OnStop() override;
    // Command 1028 carries a failure event, 1029 a recovery.
    int OnWork(std::unique_ptr<ConfigNode> item) override;
    int OnWork2(std::unique_ptr<ConfigNode> item) override;

  private:
    void RunActions(const ConfigNode& item, bool failure, bool recovery);

    std::unique_ptr<ConfigStore> store_;
    std::array<std::unique_ptr<CAction>, kActionSlotCount> actions_;
    StopSignal stop_;
    std::atomic<int> queued_{0};
    int dropped_ = 0; // at stop; the worker's own
};

} // namespace wdl
