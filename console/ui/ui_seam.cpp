/*
 * Routes every modal box through one object, so tests can replace it and the window can tell
 * whether one is open. get returns the installed seam, or else a static real one. Each public call
 * raises depth_ for its duration through a Depth guard and then calls the matching virtual do*
 * method. A test seam overrides those methods; the real one implements them with QMessageBox,
 * QFileDialog and QDialog::exec.
 */
#include "console/ui/ui_seam.h"

#include <QDialog>
#include <QFileDialog>

namespace wdl::console {

namespace {

// Null means the real seam is used; set(nullptr) returns to it.
UiSeam* g_installed = nullptr;

struct Depth {
    // The guard lowers the count again even when the call leaves by an exception. Nested boxes add
    // up: with two open the depth is 2, and modalOpen stays true until both have closed.
    explicit Depth(int& d) : d_(d) { ++d_; }
    ~Depth() { --d_; }
    int& d_;
};

} // namespace

UiSeam& UiSeam::get() {
    static UiSeam real;
    return g_installed ? *g_installed : real;
}

void UiSeam::set(UiSeam* seam) {
    g_installed = seam;
}

QMessageBox::StandardButton UiSeam::message(QWidget* parent, const QString& text,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons) {
    // The guard is taken before the virtual call, so modalOpen holds for the whole nested event
    // loop, whichever seam answers.
    Depth d(depth_);
    return doMessage(parent, text, icon, buttons);
}

QString UiSeam::openFile(QWidget* parent, const FileDialogSetup& setup) {
    Depth d(depth_);
    return doFile(parent, setup, false);
}

QString UiSeam::saveFile(QWidget* parent, const FileDialogSetup& setup) {
    Depth d(depth_);
    return doFile(parent, setup, true);
}

int UiSeam::exec(QDialog& dialog) {
    Depth d(depth_);
    return doExec(dialog);
}

QMessageBox::StandardButton UiSeam::doMessage(QWidget* parent, const QString& text,
                                              QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QStringLiteral("Orvanta Wardline"), text, buttons, parent);
    // Plain text, so markup characters in names are shown literally.
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

QString UiSeam::doFile(QWidget* parent, const FileDialogSetup& setup, bool save) {
    // Picking a directory uses the static QFileDialog call; filter, suffix and the save flag are
    // ignored in that case.
    if (setup.pickDirectory)
        return QFileDialog::getExistingDirectory(parent, setup.title, setup.directory);
    QFileDialog dialog(parent, setup.title, setup.directory, setup.filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving allows a new file name; opening requires an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(setup.defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Cancel or an empty selection gives an empty string; otherwise the first selected file is
    // returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

int UiSeam::doExec(QDialog& dialog) {
    return dialog.exec();
}

} // namespace wdl::console
