// The availability report dialog: a time window of whole days, "Generate"
// writes the report into a new private file of the temporary directory and
// opens it in the browser.
#pragma once

#include <QDialog>

#include <functional>

class QDateEdit;

namespace wdl::console {

class ConsoleDocument;

class CReportDialog : public QDialog {
    Q_OBJECT
  public:
    // `kind` is a report::ReportKind value.
    CReportDialog(QWidget* parent, int kind, ConsoleDocument& doc);
    void accept() override;

    QDateEdit* from() const { return from_; }
    QDateEdit* to() const { return to_; }
    // Open link by default; tests take the file instead.
    std::function<int(const QString&)> opener;

  private:
    int kind_;
    ConsoleDocument& doc_;
    QDateEdit* from_;
    QDateEdit* to_;
};

} // namespace wdl::console
