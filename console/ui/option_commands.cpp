// The commands of the Reports and Tools menus: the availability report
// dialog and the two global sheets.
#include "console/report/report_html.h"
#include "console/ui/main_window.h"
#include "console/ui/options_pages.h"
#include "console/ui/report_dialog.h"
#include "console/ui/ui_seam.h"

#include <memory>

namespace wdl::console {

void CMainFrame::reportDetails() {
    CReportDialog d(this, int(report::ReportKind::Detailed), doc_);
    UiSeam::get().exec(d);
}

void CMainFrame::reportSummary() {
    CReportDialog d(this, int(report::ReportKind::Summary), doc_);
    UiSeam::get().exec(d);
}

void CMainFrame::options() {
    std::unique_ptr<GlobalSheet> sheet(MakeOptionsSheet(this, doc_.store()));
    UiSeam::get().exec(*sheet);
}

void CMainFrame::notificationSetup() {
    std::unique_ptr<GlobalSheet> sheet(MakeNotificationSheet(this, doc_.store()));
    UiSeam::get().exec(*sheet);
}

} // namespace wdl::console
