// The file the console's report dialog opens in the browser: made afresh
// for every report, so no other user can read it or slip another file under
// its name, and left in place for the browser.
#pragma once

#include <cstdint>
#include <string>

namespace wdl::console {

// Writes `html` to a new file "filXXXXXX.htm" in `dir`, created exclusively
// with mode 0600. False with the reason when it cannot be made or written
// (a partly written file is removed).
bool WriteReportFile(const std::string& dir, const std::string& html, std::string& path,
                     std::string& error);

struct ReportWindow {
    int64_t start = 0; // the first day at 00:00:00 local time
    int64_t end = 0;   // the last day at 23:59:59 local time
};
ReportWindow WindowOfDays(int fromYear, int fromMonth, int fromDay, int toYear, int toMonth,
                          int toDay);

} // namespace wdl::console
