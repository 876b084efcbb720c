// CThreadReport: the one thread that turns the dispatcher's item updates
// into output. For each update it writes the result file, the activity log,
// and (on a first report, a going down or a coming back) the text log and the
// history, then offers the update to the actions in their fixed order. One
// thread does all of it, so the outputs of one item never interleave with
// those of another.
#pragma once

#include "config/config_store.h"
#include "service/actions/action.h"
#include "service/report_sinks.h"
#include "service/thread_base.h"

#include <array>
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
    // Opens the service's own store on the installation root. Without a root
    // the thread runs but writes nothing.
    CThreadReport();
    // On a store the caller opened (tests, tools); `interval` is the tick.
    explicit CThreadReport(std::unique_ptr<ConfigStore> store, uint32_t interval = kThreadInterval);
    ~CThreadReport() override;

    // Fills an action slot; call before Start. An empty slot is skipped.
    void SetAction(ActionSlot slot, std::unique_ptr<CAction> action);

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

  private:
    void MakeSinks();

    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<CReportGuiLog> guiLog_;
    std::unique_ptr<CReportFileLog> fileLog_;
    std::unique_ptr<CReportReportLog> history_;
    std::unique_ptr<CReportGUI> gui_;
    // Indexed by ActionSlot: the order updates are offered in.
    std::array<std::unique_ptr<CAction>, kActionSlotCount> actions_;
};

} // namespace wdl
