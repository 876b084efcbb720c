// The real window: wdlconsole on a fixture root under a private Xvfb. The
// screen is grabbed by a second X client and kept as
// build/<tree>/artifacts/console.png; the success and failure pictures must
// show in it.
#include "config/tree_file.h"
#include "tests/console/console_fixture.h"
#include "tests/support/harness.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

namespace wdl::console {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using wdl::test::readFile;
using wdl::test::writeFile;

// Scans every pixel and stops at the first exact RGB match; both sides go through rgb(), so alpha
// plays no part.
bool HasColour(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
    return false;
}

TEST(ConsoleScreen, TheWindowShowsStatesInColour) {
    // The test skips when Xvfb is missing rather than failing.
    if (wdl::test::findProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
    wdl::test::TempDir dir("wdlscreen");
    const std::string root = dir / "root";
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
        fs::create_directories(root + "/" + d);
    {
        // The mock clock is in force only while the sample tree is written to the store; WriteTree
        // must return 1.
        wdl::test::MockClock clock;
        wdl::test::ScopedClock scoped(clock);
        auto store = OpenStoreAt(root);
        auto tree = test::SampleTree();
        ASSERT_EQ(WriteTree(*store, *tree), 1);
    }
    const int64_t now = time(nullptr);
    // Results for items 12, 13 and 14 with statuses 1, 3 and 2, all dated now, so the first tick
    // shows success and failure pictures.
    writeFile(root + "/server/res/result.dat",
              "[Results]\r\n12=1||" + std::to_string(now) +
                  "||0||||Reply from 127.0.0.1: < 10 msec\r\n" + "13=3||" + std::to_string(now) +
                  "||0||Down for 00h 05m||Request timed out\r\n" + "14=2||" + std::to_string(now) +
                  "||0||||Request timed out\r\n");
    writeFile(root + "/server/res/log.dat",
              "[GuiLog]\r\ni000=" + std::to_string(now) + ";[Portal] : Reply from 127.0.0.1\r\n");
    const std::string registry = dir / "registry.ini";
    writeFile(registry,
              "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline Client]\r\nRootDirectory=" + root +
                  "\r\n");
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "runtime");
    // The runtime directory is made owner-only, as XDG_RUNTIME_DIR is expected to be.
    fs::permissions(dir / "runtime", fs::perms::owner_all);

    const std::string displayFile = dir / "display";
    wdl::test::ChildProcess xvfb;
    // -displayfd 5 makes Xvfb write its display number to descriptor 5, which the shell sends to
    // the display file; a newline marks the number as complete.
    ASSERT_TRUE(xvfb.start(
        {"sh", "-c",
         "exec Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>'" + displayFile + "'"},
        {}, dir / "xvfb.txt"));
    ASSERT_TRUE(wdl::test::waitUntil(
        [&] { return readFile(displayFile).find('\n') != std::string::npos; }, 30s))
        << readFile(dir / "xvfb.txt");
    const std::string display =
        ":" + readFile(displayFile).substr(0, readFile(displayFile).find('\n'));

    // Points the console at the private display, registry file, config and runtime directories, so
    // it touches nothing outside the temporary directory.
    const std::map<std::string, std::string> env = {
        {"DISPLAY", display},
        {"QT_QPA_PLATFORM", "xcb"},
        {"WDL_REGISTRY", registry},
        {"XDG_CONFIG_HOME", dir / "config"},
        {"XDG_RUNTIME_DIR", dir / "runtime"},
    };
    wdl::test::ChildProcess console;
    ASSERT_TRUE(console.start({wdl::test::binDir() + "/wdlconsole"}, env, dir / "console.txt"));

    const fs::path artifacts = fs::path(wdl::test::binDir()).parent_path() / "artifacts";
    fs::create_directories(artifacts);
    const std::string shot = (artifacts / "console.png").string();
    QImage image;
    // Until the first tick has shown the results (the window maps, then the
    // rows get their pictures).
    const bool shown = wdl::test::waitUntil(
        [&] {
            wdl::test::ChildProcess grab;
            if (!grab.start({WDL_GRAB_TOOL, shot}, env, dir / "grab.txt") || grab.wait(20s) != 0)
                return false;
            image = QImage(QString::fromStdString(shot));
            return !image.isNull() && HasColour(image, QColor(0, 200, 0)) &&
                   HasColour(image, QColor(230, 0, 0));
        },
        60s);
    // Both processes are stopped before the ASSERT, which would return from the test.
    EXPECT_TRUE(console.running()) << readFile(dir / "console.txt");
    console.stop();
    xvfb.stop();
    ASSERT_TRUE(shown) << readFile(dir / "console.txt") << readFile(dir / "grab.txt");
    // The grab covers the whole Xvfb screen, 1280x800.
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 800);
}

} // namespace
} // namespace wdl::console
