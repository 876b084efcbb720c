// A VBScript on another computer: the setup dialog reads it over SMB from a
// real smbd on 127.0.0.2 inside the test's own network namespace.
#include "console/rules/script_file.h"
#include "console/rules/setup_script.h"
#include "tests/checks/samba_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace wdl::console {
namespace {

// The test skips when it cannot enter a private network or when smbd is missing, and fails if smbd
// is present but does not start.
TEST(SetupSmb, ScriptOnAnotherComputerIsReadOverSmb) {
    std::string reason;
    if (!test::EnterPrivateNetwork(reason)) GTEST_SKIP() << reason;
    test::SambaServer server;
    if (!server.Start()) {
        if (server.Missing()) GTEST_SKIP() << server.Reason();
        FAIL() << server.Reason();
    }
    // The written file is read back below through the share "files", so that share serves
    // server.Dir()/files.
    std::filesystem::create_directories(server.Dir() + "/files/Scripts");
    const std::string text = "Function CheckShare(path)\r\n  CheckShare = True\r\nEnd Function\r\n";
    test::writeFile(server.Dir() + "/files/Scripts/Remote Check.vbs", text);

    std::string got;
    ASSERT_TRUE(ReadScriptFile("\\\\127.0.0.2\\files\\Scripts\\Remote Check.vbs", got));
    EXPECT_EQ(got, text);
    EXPECT_TRUE(DefinesFunction(got, "checkshare"));
    // The share, directory and file names are matched without regard to case over SMB.
    EXPECT_TRUE(ReadScriptFile("//127.0.0.2/FILES/scripts/remote check.vbs", got));
    // A missing file and an unknown share are both refused.
    EXPECT_FALSE(ReadScriptFile("\\\\127.0.0.2\\files\\Scripts\\none.vbs", got));
    EXPECT_FALSE(ReadScriptFile("\\\\127.0.0.2\\nosuch\\x.vbs", got));
    EXPECT_EQ(ViewTarget("\\\\127.0.0.2\\files\\Scripts\\Remote Check.vbs"),
              "smb://127.0.0.2/files/Scripts/Remote%20Check.vbs");
}

} // namespace
} // namespace wdl::console
