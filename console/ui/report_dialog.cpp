/*
 * Shows a dialog with two date pickers for a time window of whole days and, on Generate, builds an
 * availability report of the document's tree. The constructor lays out both pickers, each starting
 * at today's local date, and wires the buttons. accept() turns the dates into a ReportWindow and
 * asks report::GenerateReport for HTML from the document root and its store's history directory.
 * It writes that HTML to a file in the temporary directory and passes the path to the opener
 * callback. A failure to generate or write keeps the dialog open with a warning; a failure to open
 * still closes it after the warning.
 */
#include "console/ui/report_dialog.h"

#include "console/core/console_document.h"
#include "console/report/report.h"
#include "console/rules/report_file.h"
#include "console/ui/dialogs.h"
#include "console/ui/ui_seam.h"
#include "platform/clock.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

namespace wdl::console {

namespace {

// Takes the time from Clock::get() and breaks it down in the local zone. tm_year counts from 1900
// and tm_mon from 0, so both are shifted: tm_mon 0 becomes month 1.
QDate Today() {
    const time_t now = time_t(Clock::get().now());
    struct tm tm {};
    localtime_r(&now, &tm);
    return QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Both pickers start at today, so the window starts as a single day. The object name ("From" or
// "To") lets the widget be found by name.
QDateEdit* DatePicker(QWidget* parent, const char* name) {
    auto* d = new QDateEdit(Today(), parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    return d;
}

} // namespace

CReportDialog::CReportDialog(QWidget* parent, int kind, ConsoleDocument& doc)
    : QDialog(parent), opener(OpenLink), kind_(kind), doc_(doc) {
    // Any kind other than Summary gets the Detailed title.
    setWindowTitle(kind == int(report::ReportKind::Summary) ? tr("Availability Report - Summary")
                                                            : tr("Availability Report - Detailed"));
    auto* group = new QGroupBox(tr("Time Window"), this);
    from_ = DatePicker(group, "From");
    to_ = DatePicker(group, "To");
    auto* form = new QFormLayout(group);
    form->addRow(tr("From:"), from_);
    form->addRow(tr("To:"), to_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Generate"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* v = new QVBoxLayout(this);
    v->addWidget(group);
    v->addWidget(buttons);
}

void CReportDialog::accept() {
    const QDate f = from_->date(), t = to_->date();
    // The pickers carry dates only, so WindowOfDays gets year, month and day of each end and
    // builds whole-day bounds from them.
    const ReportWindow w = WindowOfDays(f.year(), f.month(), f.day(), t.year(), t.month(), t.day());
    std::string html;
    // On failure the dialog returns before QDialog::accept, so it stays open with the same dates.
    if (!report::GenerateReport(kind_, doc_.root(), doc_.store().historyDir, w.start, w.end,
                                Clock::get().now(), html)) {
        UiSeam::get().message(this, QString::fromLatin1(report::kUnknownReportText),
                              QMessageBox::Warning);
        return;
    }
    std::string path, error;
    // WriteReportFile fills path and error itself. Both go into the warning, and the dialog stays
    // open.
    if (!WriteReportFile(QDir::tempPath().toStdString(), html, path, error)) {
        UiSeam::get().message(this,
                              tr("Unable to write the report file %1: %2")
                                  .arg(QString::fromStdString(path), QString::fromStdString(error)),
                              QMessageBox::Warning);
        return;
    }
    const QString file = QString::fromStdString(path);
    const int code = opener(file);
    // Any code of 32 or below counts as a failure. For example, 2 shows HyperlinkFailure(2), a
    // blank line, then the file path.
    if (code <= 32) {
        QApplication::beep();
        UiSeam::get().message(this, HyperlinkFailure(code) + QStringLiteral("\n\n") + file,
                              QMessageBox::Warning);
    }
    // Reached after a failed open too; only generating or writing keeps the dialog open.
    QDialog::accept();
}

} // namespace wdl::console
