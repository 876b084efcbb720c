#include "service/report_thread.h"

#include "config/monitor_types.h"
#include "service/thread_registry.h"

namespace wdl {

ReportFlags ClassifyUpdate(const ConfigNode& item) {
    ReportFlags f;
    f.firstReport = item.run.reported == 0;
    f.goneDown = item.run.status == StatusFailure && item.run.errorCount == item.Errors2Failure;
    f.comeBack = item.run.status == StatusSuccess && item.run.previousStatus == StatusFailure;
    return f;
}

CThreadReport::CThreadReport() : CThreadReport(OpenStore(StoreUser::Service)) {}

CThreadReport::CThreadReport(std::unique_ptr<ConfigStore> store, uint32_t interval)
    : CThreadBase("CThreadReport", interval), store_(std::move(store)) {
    MakeSinks();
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
    // The result file goes first, so the console stops showing states at
    // once; the stopped banners follow.
    gui_.reset();
    actions_[int(ActionSlot::NetworkMessage)].reset();
    guiLog_.reset();
    fileLog_.reset();
    history_.reset();
    actions_[int(ActionSlot::EmailSms)].reset();
    for (int slot = int(ActionSlot::RestartService); slot < kActionSlotCount; ++slot)
        actions_[slot].reset();
    store_.reset();
}

void CThreadReport::SetAction(ActionSlot slot, std::unique_ptr<CAction> action) {
    actions_[int(slot)] = std::move(action);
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
    for (auto& action : actions_)
        if (action) action->Handle(item, f.goneDown, f.comeBack);
}

namespace {
const ReportThreadRegistration registration([] { return std::make_unique<CThreadReport>(); });
} // namespace

} // namespace wdl
