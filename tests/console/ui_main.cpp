// The console's widget tests run in one QApplication on the offscreen
// platform, with configuration and runtime directories of their own.
#include "tests/console/ui_platform.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The offscreen platform's notices about what it cannot do say nothing
// about the console.
QtMessageHandler g_previous = nullptr;

void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("This plugin does not support"))) return;
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// A test binary that needs a real display links its own (strong) choice;
// every other one runs offscreen.
__attribute__((weak)) const char* wdl::console::test::UiPlatform(int, char**) {
    return "offscreen";
}

int main(int argc, char** argv) {
    const char* platform = wdl::console::test::UiPlatform(argc, argv);
    std::string base = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    base += "/wdlconsole-test-XXXXXX";
    if (!::mkdtemp(base.data())) return 2;
    const std::string config = base + "/config", runtime = base + "/runtime";
    ::mkdir(config.c_str(), 0700);
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    int rc = 0;
    {
        g_previous = qInstallMessageHandler(QuietHandler);
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return rc;
}
