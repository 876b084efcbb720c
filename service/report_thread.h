// CThreadReport: the one thread that turns the dispatcher's item updates
// into output. For each update it writes the result file, the activity log,
// and (on a first report, a going down or a coming back) the text log and the
// history. One thread does all of it, so the outputs of one item never
// interleave with those of another. A going down or a coming back is then
// queued for its action thread (CThreadAction), which runs the actions in
// their fixed order: the report thread itself never waits for an action.
#pragma once

#include "config/config_store.h"
#include "service/actions/action.h"
#include "service/actions/action_thread.h"
#include "service/report_sinks.h"
#include "service/thread_base.h"

#include <memory>

namespace wdl {

// The three occasions the text log and the history record an item.
struct ReportFlags {
    bool firstReport = false; // its first final result since start or since it was added
    bool goneDown = false;    // it has just entered Failure
    bool comeBack = false;    // it has just recovered from Failure
};
ReportFlags ClassifyUpdate(const ConfigNode& item);

class CThreadReport : public CThreadBase {
  public:
    // Opens the service's own store on the installation root, and one for
    // the action thread, and creates the registered actions. Without a root
    // the thread runs but writes nothing.
    CThreadReport();
    // On a store the caller opened (tests, tools), with empty action slots;
    // `interval` is the tick of both threads. The action thread gets a store
    // of its own on the same root.
    explicit CThreadReport(std::unique_ptr<ConfigStore> store, uint32_t interval = kThreadInterval);
    ~CThreadReport() override;

    // Fills an action slot; call before Start. An empty slot is skipped.
    // Actions that read settings are made on ActionStore().
    void SetAction(ActionSlot slot, std::unique_ptr<CAction> action);
    ConfigStore* ActionStore() const { return action_ ? action_->Store() : nullptr; }
    CThreadAction* ActionThread() const { return action_.get(); }

    // Starts the action thread, then this one.
    int Start() override;

    // The history sink, for the dispatcher's records at stop (its Append may
    // run on the dispatcher thread). Null without a store.
    CReportReportLog* HistorySink() const { return history_.get(); }
    ConfigStore* Store() const { return store_.get(); }

    // Handles one update; exposed for the service's own tools, normally it
    // runs on the report thread through OnWork.
    void HandleUpdate(const ConfigNode& item);

  protected:
    int OnTick() override { return 0; }
    int OnWork(std::unique_ptr<ConfigNode> item) override;
    // The quit reached this thread: the action thread stops at the same time.
    int OnStop() override;

  private:
    CThreadReport(std::unique_ptr<ConfigStore> store, uint32_t interval, bool registered);
    void MakeSinks();
    void MakeRegisteredAction(ActionSlot slot);
    // Stops the action thread and waits for it; one that does not end is
    // parked with its actions. The action slots stay until the teardown.
    void EndActionThread();
    void ResetAction(ActionSlot slot);

    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<CReportGuiLog> guiLog_;
    std::unique_ptr<CReportFileLog> fileLog_;
    std::unique_ptr<CReportReportLog> history_;
    std::unique_ptr<CReportGUI> gui_;
    // Holds the actions, indexed by ActionSlot.
    std::unique_ptr<CThreadAction> action_;
};

} // namespace wdl
