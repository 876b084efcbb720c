// The report thread's four sinks, one per output file: the result file
// (CReportGUI), the activity-log ring (CReportGuiLog), the text log
// (CReportFileLog) and the monthly history (CReportReportLog). Each keeps
// the report thread's store and uses it for paths and settings only.
// Failed writes are dropped: a sink reports nothing back.
#pragma once

#include "config/activity_ring.h"
#include "config/config_node.h"
#include "config/config_store.h"

#include <string>

namespace wdl {

class CReport {
  public:
    CReport(const char* name, ConfigStore& store) : name_(name), store_(store) {}
    virtual ~CReport() = default;
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    const std::string& Name() const { return name_; }

  protected:
    std::string name_;
    ConfigStore& store_;
};

// The result file: deleted when the sink is made and when it goes, written
// for every update, busy notices included.
class CReportGUI : public CReport {
  public:
    explicit CReportGUI(ConfigStore& store);
    ~CReportGUI() override;
    void Report(const ConfigNode& item);
};

// The activity-log ring: its size is read once, here; the banners go in at
// construction and destruction.
class CReportGuiLog : public CReport {
  public:
    explicit CReportGuiLog(ConfigStore& store);
    ~CReportGuiLog() override;
    void Report(const ConfigNode& item);
    const ActivityRing& Ring() const { return ring_; }

  private:
    ActivityRing ring_;
};

// The text log: a record only for a first report, a going down or a coming
// back. The settings are read again for every record (AppendTextLog does).
class CReportFileLog : public CReport {
  public:
    explicit CReportFileLog(ConfigStore& store);
    ~CReportFileLog() override;
    void Report(const ConfigNode& item, bool firstReport, bool goneDown, bool comeBack);
};

// The history: a record for a first report, a going down or a coming back;
// Append writes one whatever the flags. Append may be called from another
// thread than the report thread: it only appends to a file and reads the
// history directory, which never changes, from the store.
class CReportReportLog : public CReport {
  public:
    explicit CReportReportLog(ConfigStore& store);
    void Report(const ConfigNode& item, bool firstReport, bool goneDown, bool comeBack);
    void Append(const ConfigNode& item);
};

} // namespace wdl
