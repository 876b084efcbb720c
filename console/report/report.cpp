/*
 * Builds one availability report: it checks the kind before any work, gathers the items from the
 * tree, computes their periods from the history directory's month files, and renders the page.
 */
#include "console/report/report.h"

#include "console/report/availability.h"

namespace wdl::report {

bool GenerateReport(int kind, const ConfigNode& root, const std::string& historyDir,
                    int64_t start, int64_t end, int64_t now, std::string& html) {
    html.clear();
    if (kind != int(ReportKind::Detailed) && kind != int(ReportKind::Summary)) return false;
    std::vector<ReportItem> items = BuildItemList(root);
    HistoryDirectory history(historyDir);
    auto periods = ComputePeriods(history, items, start, end, now);
    return RenderReport(kind, items, periods, start, end, html);
}

} // namespace wdl::report
