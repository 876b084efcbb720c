#include "service/actions/action_thread.h"

#include "service/actions/action_log.h"

namespace wdl {

CThreadAction::CThreadAction(std::unique_ptr<ConfigStore> store, uint32_t interval)
    : CThreadBase("CThreadAction", interval), store_(std::move(store)) {}

CThreadAction::~CThreadAction() {
    stop_.Raise();
    if (!EndThread(kActionEndWaitMs)) {
        // Owners park a thread that would not end instead of destroying it;
        // should one not, what the handler uses is at least left alone.
        for (auto& action : actions_)
            (void)action.release();
        (void)store_.release();
        return;
    }
    for (auto& action : actions_)
        action.reset();
    store_.reset();
}

void CThreadAction::SetAction(ActionSlot slot, std::unique_ptr<CAction> action) {
    actions_[size_t(slot)] = std::move(action);
}

int CThreadAction::PostEvent(const ConfigNode& item, bool failure, bool recovery) {
    if (!failure && !recovery) return 0;
    // The report thread is the only poster: the count cannot pass the bound
    // between the test and the post.
    if (queued_.fetch_add(1) >= kMaxQueuedEvents) {
        queued_.fetch_sub(1);
        LogActionNotice("Action queue full (" + std::to_string(kMaxQueuedEvents) +
                        " events): the " + (failure ? "failure" : "recovery") + " event of item " +
                        std::to_string(item.id) + " is dropped");
        return -1;
    }
    auto copy = std::make_unique<ConfigNode>(item);
    int posted = failure ? PostWork(std::move(copy)) : PostWork2(std::move(copy));
    if (posted < 0) queued_.fetch_sub(1);
    return posted;
}

int CThreadAction::Stop() {
    stop_.Raise();
    return CThreadBase::Stop();
}

int CThreadAction::OnStart() {
    SetThreadStopSignal(&stop_);
    return CThreadBase::OnStart();
}

int CThreadAction::OnStop() {
    // Dropped before the quit, and still queued behind it.
    const int dropped = dropped_ + queued_.load();
    if (dropped > 0)
        LogActionNotice("Action thread stopped: " + std::to_string(dropped) +
                        " queued events dropped");
    SetThreadStopSignal(nullptr);
    return CThreadBase::OnStop();
}

int CThreadAction::OnWork(std::unique_ptr<ConfigNode> item) {
    queued_.fetch_sub(1);
    if (item) RunActions(*item, true, false);
    return 0;
}

int CThreadAction::OnWork2(std::unique_ptr<ConfigNode> item) {
    queued_.fetch_sub(1);
    if (item) RunActions(*item, false, true);
    return 0;
}

void CThreadAction::RunActions(const ConfigNode& item, bool failure, bool recovery) {
    if (stop_.Raised()) {
        ++dropped_;
        return;
    }
    for (auto& action : actions_) {
        if (stop_.Raised()) return; // the event is under way: not counted as dropped
        if (!action) continue;
        try {
            action->Execute(item, failure, recovery);
        } catch (...) {
            // One action's fault is its own; the others still run.
        }
    }
}

} // namespace wdl
