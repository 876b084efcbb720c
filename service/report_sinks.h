// The report thread's four sinks, one per output file: the result file
// (CReportGUI), the activity-log ring (CReportGuiLog), the text log
// (CReportFileLog) and the monthly history (CReportReportLog). Each keeps
// the report thread's store and uses it for paths and settings only.
// Failed writes are dropped: a sink reports nothing back to its caller, but
// leaves an event record naming its file and the reason, at most once an
// hour, so a log path taken by something else is seen without flooding the
// system log.
#pragma once

#include "config/activity_ring.h"
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/text_log.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace wdl {

class CReport {
  public:
    CReport(const char* name, ConfigStore& store) : name_(name), store_(store) {}
    virtual ~CReport() = default;
    CReport(const CReport&) = delete;
    CReport& operator=(const CReport&) = delete;
    const std::string& Name() const { return name_; }

    inline static constexpr int64_t kTroubleRepeatSeconds = 3600;

  protected:
    // After a write: records a failure to write `path` unless one was
    // recorded within the hour. May run on any thread.
    void NoteWrite(bool ok, const std::string& path);

    std::string name_;
    ConfigStore& store_;

  private:
    std::mutex troubleLock_;
    int64_t lastTrouble_ = 0; // time of the last record, 0 for none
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
    void Write(const std::string& text);

    ActivityRing ring_;
};

// The text log: a record only for a first report, a going down or a coming
// back. The settings are read again for every record (AppendTextLog does).
class CReportFileLog : public CReport {
  public:
    explicit CReportFileLog(ConfigStore& store);
    ~CReportFileLog() override;
    void Report(const ConfigNode& item, bool firstReport, bool goneDown, bool comeBack);

  private:
    void Noted(TextLogResult result);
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
