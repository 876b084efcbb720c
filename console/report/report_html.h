// The detailed and the summary availability report as HTML, and the texts
// they are made of.
#pragma once

#include "console/report/availability.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wdl::report {

enum class ReportKind : int { Detailed = 0, Summary = 1 };

inline constexpr const char* kUnknownReportText = "Unknown report, report cannot be generated";

// "Up", "Down", "Maintenance", "On Hold" or "Unknown" for a status code.
const char* StateName(int32_t status);
// "%d hrs %d min", minutes rounded to the nearest one.
std::string DurationText(int64_t seconds);
// "%d%%" of d in a window of w seconds; "0%" when w is not positive.
std::string ShareText(int64_t d, int64_t w);
// "%02d/%02d/%04d" (month/day/year) and "%02d:%02d:%02d", local time.
std::string DateText(int64_t t);
std::string TimeText(int64_t t);
// Display names go into the page escaped, so a name can never be markup.
std::string EscapeHtml(const std::string& text);

// The report of the given kind (a ReportKind value). False, with the page
// left empty, for any other kind.
bool RenderReport(int kind, const std::vector<ReportItem>& items,
                  const std::vector<std::vector<Period>>& periods, int64_t start, int64_t end,
                  std::string& html);

} // namespace wdl::report
