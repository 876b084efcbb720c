#include "service/report_sinks.h"

#include "config/history.h"
#include "config/results_file.h"
#include "config/text_log.h"

namespace wdl {

CReportGUI::CReportGUI(ConfigStore& store) : CReport("CReportGUI", store) {
    DeleteResultFile(store_);
}

CReportGUI::~CReportGUI() {
    DeleteResultFile(store_);
}

void CReportGUI::Report(const ConfigNode& item) {
    WriteResult(store_, item);
}

CReportGuiLog::CReportGuiLog(ConfigStore& store) : CReport("CReportGuiLog", store) {
    ring_.Open(store_);
    ring_.Write(store_, kBannerStarted);
}

CReportGuiLog::~CReportGuiLog() {
    ring_.Write(store_, kBannerStopped);
}

void CReportGuiLog::Report(const ConfigNode& item) {
    ring_.Write(store_, RingEntryText(item));
}

CReportFileLog::CReportFileLog(ConfigStore& store) : CReport("CReportFileLog", store) {
    AppendTextLogBanner(store_, kBannerStarted);
}

CReportFileLog::~CReportFileLog() {
    AppendTextLogBanner(store_, kBannerStopped);
}

void CReportFileLog::Report(const ConfigNode& item, bool firstReport, bool goneDown,
                            bool comeBack) {
    if (firstReport || goneDown || comeBack) AppendTextLog(store_, item);
}

CReportReportLog::CReportReportLog(ConfigStore& store) : CReport("CReportReportLog", store) {}

void CReportReportLog::Report(const ConfigNode& item, bool firstReport, bool goneDown,
                              bool comeBack) {
    if (firstReport || goneDown || comeBack) AppendHistory(store_, item);
}

void CReportReportLog::Append(const ConfigNode& item) {
    AppendHistory(store_, item);
}

} // namespace wdl
