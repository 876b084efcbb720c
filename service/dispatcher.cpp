#include "service/dispatcher.h"

#include "config/control_file.h"
#include "config/downtime.h"
#include "config/history.h"
#include "ini/profile.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "platform/clock.h"
#include "service/checks/check_pool.h"
#include "service/event_records.h"
#include "service/item_state.h"
#include "service/reload_request.h"
#include "service/report_thread.h"

#include <algorithm>
#include <cstring>

namespace wdl {

CThreadDispatcher::CThreadDispatcher(CThreadBase* report, const CheckTable& checks)
    : CThreadDispatcher(OpenStore(StoreUser::Service), report, checks) {}

CThreadDispatcher::CThreadDispatcher(std::unique_ptr<ConfigStore> store, CThreadBase* report,
                                     const CheckTable& checks, uint32_t interval)
    : CThreadBase("CThreadDispatcher", interval), store_(std::move(store)), report_(report),
      reportThread_(dynamic_cast<CThreadReport*>(report)), checks_(checks) {
    items_.reserve(kMaxPassItems + 1);
}

CThreadDispatcher::~CThreadDispatcher() {
    EndThread();
    items_.clear();
    tree_.reset();
    store_.reset();
}

int CThreadDispatcher::Start() {
    CThreadBase::Start();
    return 1;
}

int CThreadDispatcher::OnTick() {
    if (!IsInitialised() || !store_) return 0;
    const bool asked = TakeTreeReloadRequest();
    if (!tree_ || asked || int32_t(ReadStamp(*store_)) != lastStamp_) {
        if (asked) ReportEvent(kEventReloadRequested, store_->treeFile);
        Reload();
        lastStamp_ = int32_t(ReadStamp(*store_));
        lastPass_ = 0;
    }
    const uint32_t now = uint32_t(Clock::get().now());
    if (now - lastPass_ < uint32_t(kPassGapSeconds)) return 0;
    RunPass();
    lastPass_ = now;
    return 0;
}

void CThreadDispatcher::RunPass() {
    Collect();
    SortByLastCheck();
    SchedulePass();
    ++passes_;
}

void CThreadDispatcher::Reload() {
    if (!store_) return;
    std::unique_ptr<ConfigNode> fresh = LoadTree(*store_, kRootId);
    // The list points into the old tree: it must not outlive it.
    items_.clear();
    if (tree_) KeepRunTimeState(*fresh, *tree_);
    tree_ = std::move(fresh);
    ReportTreeShape();
}

// What the administrator must know about a tree just loaded, said once per
// change rather than at every load: a tree file without a Root item (so
// nothing at all is monitored), and items past the pass limit, which are
// never scheduled.
void CThreadDispatcher::ReportTreeShape() {
    const bool noRoot =
        ini::ReadString(store_->treeFile, std::to_string(kRootId), "DisplayName", "").empty();
    if (noRoot && !warnedNoRoot_)
        ReportEvent(kEventNoItemSection, store_->treeFile +
                                             " has no Root item section (node 1 with a "
                                             "DisplayName); nothing is monitored");
    warnedNoRoot_ = noRoot;

    size_t items = 0;
    ForEachNode(tree_.get(), [&](const ConfigNode& n) { items += n.Type > 1 ? 1 : 0; });
    const size_t leftOut = items > kMaxPassItems ? items - kMaxPassItems : 0;
    if (leftOut != 0 && leftOut != reportedLeftOut_)
        ReportEvent(kEventItemsLeftOut, std::to_string(leftOut) + " of " + std::to_string(items) +
                                            " items are never scheduled");
    reportedLeftOut_ = leftOut;
}

void CThreadDispatcher::Collect() {
    items_.clear();
    std::vector<ConfigNode*> stack;
    if (tree_) stack.push_back(tree_.get());
    // Tree order: a node, then its children, then its next sibling.
    while (!stack.empty() && items_.size() < kMaxPassItems) {
        ConfigNode* n = stack.back();
        stack.pop_back();
        if (n->Type > 1) items_.push_back(n);
        if (n->next) stack.push_back(n->next.get());
        if (n->child) stack.push_back(n->child.get());
    }
}

void CThreadDispatcher::SortByLastCheck() {
    // Stable: items checked in the same second keep tree order.
    std::stable_sort(items_.begin(), items_.end(), [](const ConfigNode* a, const ConfigNode* b) {
        return a->run.lastCheckTime < b->run.lastCheckTime;
    });
}

bool CThreadDispatcher::TakeRequest(int32_t id) {
    if (!requestsRead_) {
        requestsRead_ = true;
        requests_.clear();
        uint32_t got = ReadSection(*store_, "MonitorNow", store_->controlFile);
        const char* p = store_->section;
        const char* end = store_->section + std::min<uint32_t>(got, kSectionBufferSize - 1);
        while (p < end && *p) {
            size_t len = std::strlen(p);
            const char* eq = static_cast<const char*>(std::memchr(p, '=', len));
            if (eq) {
                // The first line of a key wins, as with a lookup in the section.
                requests_.emplace(std::string(p, eq), ParseNumber(eq + 1));
            }
            p += len + 1;
        }
    }
    if (requests_.empty()) return false;
    const std::string key = std::to_string(id);
    auto it = requests_.find(key);
    if (it == requests_.end() || it->second == 0) return false;
    requests_.erase(it);
    PutString("MonitorNow", key.c_str(), nullptr, store_->controlFile);
    return true;
}

void CThreadDispatcher::SchedulePass() {
    if (!store_) return;
    requestsRead_ = false;
    for (ConfigNode* item : items_) {
        if (IsHalted()) break;
        const uint32_t now = uint32_t(Clock::get().now());
        // Unsigned: a negative interval never elapses, so such an item runs
        // on request only.
        bool due = now - uint32_t(item->run.lastCheckTime) >= uint32_t(item->Interval);
        bool requested = false;
        if (!due) due = requested = TakeRequest(item->id);
        if (due && !item->run.busy && item->Type > 1 && !Dispatch(*item) && requested) {
            // No thread took it: a request that is simply dropped here would
            // be lost for good (an item with a negative interval is checked on
            // request only), so it waits in the control file for a later pass.
            RequestCheck(*store_, item->id);
        }
    }
    requests_.clear();
}

bool CThreadDispatcher::Dispatch(ConfigNode& item) {
    CThreadCheck* chosen = ReserveCheckThread(checks_, item.Type);
    if (!chosen) return false;

    item.run.busy = 1;
    PostToReport(item); // the busy notice
    item.run.status = 0;
    item.run.busy = 0;
    item.run.resultText.clear();
    item.run.explanation.clear();
    item.run.resultTime = 0;
    item.run.busy = 1;
    if (chosen->PostWorkCopy(item) < 0) {
        // The thread will never hand this one back: free both sides so the
        // item is tried again at a later pass.
        chosen->ClearReserved();
        item.run.busy = 0;
        return false;
    }
    return true;
}

void CThreadDispatcher::PostToReport(const ConfigNode& item) {
    if (report_) report_->PostWorkCopy(item); // a failed post loses this notice only
}

int CThreadDispatcher::OnWork(std::unique_ptr<ConfigNode> outcome) {
    if (!outcome || !IsInitialised() || !tree_) return 0;
    ConfigNode* node = FindNode(tree_.get(), outcome->id);
    if (!node) return 0; // deleted while it was being checked
    const int64_t now = Clock::get().now();
    ApplyOutcome(*node, outcome->run.outcomeCode, outcome->run.outcomeText, now,
                 [this] { return InMaintenance(*store_); });
    node->run.resultTime = now;
    node->run.lastCheckTime = now;
    node->run.busy = 0;
    outcome.reset();
    // The report thread sees the flag and previous status before this
    // result's own bookkeeping.
    PostToReport(*node);
    node->run.reported = 1;
    node->run.previousStatus = node->run.status;
    return 0;
}

int CThreadDispatcher::OnStop() {
    if (tree_) {
        CReportReportLog* history = reportThread_ ? reportThread_->HistorySink() : nullptr;
        const int64_t now = Clock::get().now();
        ForEachNode(tree_.get(), [&](ConfigNode& n) {
            n.run.status = 0;
            n.run.resultText = kServiceStoppedText;
            n.run.explanation.clear();
            n.run.resultTime = now;
            if (history) history->Append(n);
        });
    }
    return CThreadBase::OnStop();
}

namespace {
const DispatcherRegistration registration([](CThreadBase* report, const CheckTable& checks) {
    return std::make_unique<CThreadDispatcher>(report, checks);
});
} // namespace

} // namespace wdl
