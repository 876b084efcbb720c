// Every modal thing the console shows goes through this seam: message
// boxes, file dialogs and dialogs run with exec(). Tests install a seam that
// answers in advance; the window asks it whether something modal is open, so
// that a refresh tick never reloads the tree under an open dialog (exec()
// runs a nested event loop in which the timer still fires).
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace wdl::console {

struct FileDialogSetup {
    QString title;
    QString directory;
    QString filter;
    QString defaultSuffix;
    bool pickDirectory = false; // choose an existing directory instead of a file
};

class UiSeam {
  public:
    virtual ~UiSeam() = default;

    static UiSeam& get();
    // Installs a seam (nullptr restores the real one). Tests only.
    static void set(UiSeam* seam);

    // Texts carrying names are shown as plain text, never as markup.
    QMessageBox::StandardButton message(QWidget* parent, const QString& text,
                                        QMessageBox::Icon icon,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // Empty when cancelled.
    QString openFile(QWidget* parent, const FileDialogSetup& setup);
    QString saveFile(QWidget* parent, const FileDialogSetup& setup);
    // QDialog::Accepted or Rejected.
    int exec(QDialog& dialog);

    bool modalOpen() const { return depth_ > 0; }

  protected:
    virtual QMessageBox::StandardButton doMessage(QWidget* parent, const QString& text,
                                                  QMessageBox::Icon icon,
                                                  QMessageBox::StandardButtons buttons);
    virtual QString doFile(QWidget* parent, const FileDialogSetup& setup, bool save);
    virtual int doExec(QDialog& dialog);

  private:
    int depth_ = 0;
};

} // namespace wdl::console
