// One availability report of a root's tree and history, as the console's
// report dialog and wdlreport make it.
#pragma once

#include "console/report/report_html.h"

#include <cstdint>
#include <string>

namespace wdl {
struct ConfigNode;
}

namespace wdl::report {

// The report of `kind` over [start, end] for every item below `root`, from
// the month files in `historyDir`; `now` is where known history ends. False
// for an unknown kind (kUnknownReportText), with nothing made.
bool GenerateReport(int kind, const ConfigNode& root, const std::string& historyDir,
                    int64_t start, int64_t end, int64_t now, std::string& html);

} // namespace wdl::report
