// wdlconsole: probes the installation root, opens the document and shows
// the main window over the whole available screen.
#include "console/core/console_document.h"
#include "console/ui/dialogs.h"
#include "console/ui/main_window.h"
#include "console/ui/ui_seam.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before Qt looks for a display, so that they work without one.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help")) {
            std::fputs(
                "Usage: wdlconsole [Qt options]\n"
                "Opens the Orvanta Wardline console on the installation root of\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline Client] in the registry file\n"
                "($WDL_REGISTRY, else /etc/orvanta/registry.ini).\n"
                "  --help, --version\n",
                stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("wdlconsole (Orvanta Wardline) %s\n", WDL_VERSION);
            return 0;
        }
    }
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
