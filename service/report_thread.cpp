#include "service/report_thread.h"

#include "config/monitor_types.h"
#include "service/actions/action_log.h"
#include "service/thread_park.h"
#include "service/thread_registry.h"

namespace wdl {

ReportFlags ClassifyUpdate(const ConfigNode& item) {
    ReportFlags f;
    f.firstReport = item.run.reported == 0;
    f.goneDown = item.run.status == StatusFailure && item.run.errorCount == item.Errors2Failure;
    f.comeBack = item.run.status == StatusSuccess && item.run.previousStatus == StatusFailure;
    return f;
}

CThreadReport::CThreadReport()
    : CThreadReport(OpenStore(StoreUser::Service), kThreadInterval, true) {}

CThreadReport::CThreadReport(std::unique_ptr<ConfigStore> store, uint32_t interval)
    : CThreadReport(std::move(store), interval, false) {}

CThreadReport::CThreadReport(std::unique_ptr<ConfigStore> store, uint32_t interval, bool registered)
    : CThreadBase("CThreadReport", interval), store_(std::move(store)) {
    if (store_) {
        // Stores are not shared between threads: the actions read theirs.
        action_ = std::make_unique<CThreadAction>(OpenStoreAt(store_->root), interval);
    }
    if (registered) {
        MakeRegisteredAction(ActionSlot::EmailSms);
        MakeRegisteredAction(ActionSlot::NetworkMessage);
    }
    MakeSinks();
    if (registered) {
        for (ActionSlot slot : {ActionSlot::RestartService, ActionSlot::Reboot, ActionSlot::Program,
                                ActionSlot::Pager})
            MakeRegisteredAction(slot);
    }
}

void CThreadReport::MakeRegisteredAction(ActionSlot slot) {
    const ActionFactory& make = RegisteredAction(slot);
    if (make && action_ && action_->Store()) action_->SetAction(slot, make(*action_->Store()));
}

void CThreadReport::MakeSinks() {
    if (!store_) return;
    // The banners go out here, before the thread runs.
    guiLog_ = std::make_unique<CReportGuiLog>(*store_);
    fileLog_ = std::make_unique<CReportFileLog>(*store_);
    history_ = std::make_unique<CReportReportLog>(*store_);
    gui_ = std::make_unique<CReportGUI>(*store_);
}

CThreadReport::~CThreadReport() {
    EndThread();
    EndActionThread();
    // The result file goes first, so the console stops showing states at
    // once; the stopped banners follow.
    gui_.reset();
    ResetAction(ActionSlot::NetworkMessage);
    guiLog_.reset();
    fileLog_.reset();
    history_.reset();
    ResetAction(ActionSlot::EmailSms);
    for (ActionSlot slot :
         {ActionSlot::RestartService, ActionSlot::Reboot, ActionSlot::Program, ActionSlot::Pager})
        ResetAction(slot);
    action_.reset();
    store_.reset();
}

void CThreadReport::EndActionThread() {
    if (!action_) return;
    action_->Stop();
    if (action_->EndThread(kActionEndWaitMs)) return;
    const int queued = action_->Queued(); // the event under way is not among them
    LogActionNotice("Action thread still busy at stop, left to end with the service; " +
                    std::to_string(queued) + " queued events dropped");
    // Its handler still runs on the actions and the store: parked with them.
    ParkThread(std::move(action_));
}

void CThreadReport::ResetAction(ActionSlot slot) {
    if (action_) action_->SetAction(slot, nullptr);
}

void CThreadReport::SetAction(ActionSlot slot, std::unique_ptr<CAction> action) {
    if (action_) action_->SetAction(slot, std::move(action));
}

int CThreadReport::Start() {
    if (action_) action_->Start();
    return CThreadBase::Start();
}

int CThreadReport::OnStop() {
    if (action_) action_->Stop();
    return CThreadBase::OnStop();
}

int CThreadReport::OnWork(std::unique_ptr<ConfigNode> item) {
    if (item) HandleUpdate(*item);
    return 0;
}

void CThreadReport::HandleUpdate(const ConfigNode& item) {
    if (!store_) return;
    if (item.run.busy) {
        // A check has just started: only the console's view changes.
        gui_->Report(item);
        return;
    }
    const ReportFlags f = ClassifyUpdate(item);
    gui_->Report(item);
    guiLog_->Report(item);
    fileLog_->Report(item, f.firstReport, f.goneDown, f.comeBack);
    history_->Report(item, f.firstReport, f.goneDown, f.comeBack);
    // One queue push, no wait: the actions run on their own thread.
    if (f.goneDown || f.comeBack) action_->PostEvent(item, f.goneDown, f.comeBack);
}

namespace {
const ReportThreadRegistration registration([] { return std::make_unique<CThreadReport>(); });
} // namespace

} // namespace wdl
