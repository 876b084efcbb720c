// wdlconsole: probes the installation root, opens the document and shows
// the main window over the whole available screen.
#include "console/core/console_document.h"
#include "console/ui/dialogs.h"
#include "console/ui/main_window.h"
#include "console/ui/ui_seam.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wdlconsole"));
    using namespace wdl::console;

    std::unique_ptr<ConsoleDocument> doc = ConsoleDocument::Open();
    if (!doc) {
        UiSeam::get().message(nullptr, QString::fromLatin1(kNoAccess), QMessageBox::Critical);
        return 1;
    }
    CMainFrame window(*doc, PageContext{doc->store().root, PreferencesFile()});
    // Without a window manager a maximise request alone keeps the old size.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    return app.exec();
}
