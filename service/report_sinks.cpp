/*
 * Implements the four output sinks and their shared failure throttle. Each sink turns its write
 * result into a bool for NoteWrite. NoteWrite returns at once on success; otherwise it records an
 * event only if none was recorded within kTroubleRepeatSeconds. The result file is deleted at both
 * construction and destruction. The ring and text log get their started and stopped banners at the
 * same two points.
 */
#include "service/report_sinks.h"

#include "config/append_file.h"
#include "config/globals.h"
#include "config/history.h"
#include "config/results_file.h"
#include "config/text_log.h"
#include "platform/clock.h"
#include "service/event_records.h"

namespace wdl {

void CReport::NoteWrite(bool ok, const std::string& path) {
    if (ok) return;
    const int64_t now = Clock::get().now();
    {
        // The lock covers only the time test and update, so two threads failing on one sink do not
        // both record.
        std::lock_guard<std::mutex> g(troubleLock_);
        // Example: a failure at t=100 records; one at t=3000 is dropped, since 2900 < 3600; one at
        // t=3700 records again.
        if (lastTrouble_ != 0 && now - lastTrouble_ < kTroubleRepeatSeconds) return;
        lastTrouble_ = now;
    }
    // The event is written outside the lock, so a slow system log does not hold other writers of
    // this sink.
    ReportEvent(kEventOutputTrouble, name_ + ": " + DescribeWriteProblem(path));
}

CReportGUI::CReportGUI(ConfigStore& store) : CReport("CReportGUI", store) {
    DeleteResultFile(store_);
}

CReportGUI::~CReportGUI() {
    DeleteResultFile(store_);
}

void CReportGUI::Report(const ConfigNode& item) {
    NoteWrite(WriteResult(store_, item) == 1, store_.resultFile);
}

CReportGuiLog::CReportGuiLog(ConfigStore& store) : CReport("CReportGuiLog", store) {
    ring_.Open(store_);
    Write(kBannerStarted);
}

CReportGuiLog::~CReportGuiLog() {
    Write(kBannerStopped);
}

void CReportGuiLog::Report(const ConfigNode& item) {
    Write(RingEntryText(item));
}

void CReportGuiLog::Write(const std::string& text) {
    // A ring of no slots writes nothing, and that is no failure.
    if (ring_.size() > 0) NoteWrite(ring_.Write(store_, text) == 1, store_.activityLog);
}

CReportFileLog::CReportFileLog(ConfigStore& store) : CReport("CReportFileLog", store) {
    Noted(AppendTextLogBanner(store_, kBannerStarted));
}

CReportFileLog::~CReportFileLog() {
    Noted(AppendTextLogBanner(store_, kBannerStopped));
}

void CReportFileLog::Report(const ConfigNode& item, bool firstReport, bool goneDown,
                            bool comeBack) {
    if (firstReport || goneDown || comeBack) Noted(AppendTextLog(store_, item));
}

void CReportFileLog::Noted(TextLogResult result) {
    // Only TextLogFailed counts; the settings are read again just to name the failing path in the
    // record.
    if (result != TextLogFailed) return;
    FileLogSettings s;
    ReadFileLog(store_, s);
    NoteWrite(false, TextLogPath(s.Path));
}

CReportReportLog::CReportReportLog(ConfigStore& store) : CReport("CReportReportLog", store) {}

void CReportReportLog::Report(const ConfigNode& item, bool firstReport, bool goneDown,
                              bool comeBack) {
    if (firstReport || goneDown || comeBack) Append(item);
}

void CReportReportLog::Append(const ConfigNode& item) {
    // The file name comes from the item's result time, not the current time, so a record lands in
    // the file for when the result was made.
    NoteWrite(AppendHistory(store_, item) == 1,
              BuildPath(store_.historyDir, HistoryFileName(item.run.resultTime)));
}

} // namespace wdl
