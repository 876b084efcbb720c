// VBScript items whose script lies on another computer's share: fetched over
// SMB from smbd in the test's own network namespace, run by a real copy of
// the script host, and removed again.
#include "config/monitor_types.h"
#include "service/checks/thread_check_vbscript.h"
#include "tests/checks/samba_server.h"
#include "tests/support/check_thread_fixture.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace wdl {
namespace {

namespace fs = std::filesystem;

// The process enters its network namespace before any thread starts.
class SmbEnvironment : public ::testing::Environment {
  public:
    // Runs once before any test. It enters a private network namespace, starts smbd there and
    // places a one-function script on the files share. reason_ is left set on each failure, and
    // ready_ becomes true only when every step succeeded.
    void SetUp() override {
        if (!test::EnterPrivateNetwork(reason_)) return;
        server_ = std::make_unique<test::SambaServer>();
        if (!server_->Start()) {
            reason_ = server_->Reason();
            // Only a failed start fails the test. Missing Samba programs make it skip instead.
            failed_ = !server_->Missing();
            return;
        }
        test::writeFile(server_->Dir() + "/files/mon.vbs",
                        "Function Up(n)\r\n  EXPLANATION = \"fetched \" & n\r\n"
                        "  Up = True\r\nEnd Function\r\n");
        ready_ = true;
    }
    // Resetting the server after all tests stops smbd before the process exits.
    void TearDown() override { server_.reset(); }

    static inline std::unique_ptr<test::SambaServer> server_;
    static inline bool ready_ = false;
    static inline bool failed_ = false;
    static inline std::string reason_;
};

// Registration happens during static initialisation, before RUN_ALL_TESTS, so SetUp runs before
// any test body.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new SmbEnvironment);

TEST(VbScriptSmb, ScriptsOnAnotherComputer) {
    if (!SmbEnvironment::ready_) {
        if (SmbEnvironment::failed_) FAIL() << SmbEnvironment::reason_;
        GTEST_SKIP() << SmbEnvironment::reason_;
    }
    if (test::binDir().empty()) GTEST_SKIP() << "WDL_BIN_DIR is not set";
    test::StoreRoot root;
    test::Collector owner;
    // Thread index 4 loads its copy of the script host from the build directory.
    CThreadCheckVbScript thread(&owner, 4, test::binDir());
    ASSERT_EQ(thread.Start(), 1);
    const std::string server = test::kSambaAddress;
    struct Case {
        const char* name;
        std::string path;
        int32_t code;
        const char* text;
    } cases[] = {
        {"a script on a share", "\\\\" + server + "\\files\\mon.vbs", StatusSuccess, "fetched 7"},
        {"forward slashes", "//" + server + "/FILES/mon.vbs", StatusSuccess, "fetched 7"},
        {"no such file", "\\\\" + server + "\\files\\none.vbs", StatusUnknown,
         "Unable to open script file"},
        {"no such share", "\\\\" + server + "\\nothing\\mon.vbs", StatusUnknown,
         "Unable to open script file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = test::Item(700, MonitorVbScript);
        // Param is cleared so only the path, the function and one argument are set.
        item->Param = {};
        item->Param[0] = c.path;
        item->Param[1] = "Up";
        item->Param[2] = "7";
        // RoundTrip hands the item to the thread and returns it once checked.
        ConfigNode back = test::RoundTrip(thread, owner, std::move(item));
        EXPECT_EQ(back.run.outcomeCode, c.code);
        EXPECT_EQ(back.run.outcomeText, c.text);
        // The fetched copy is gone once the item is back.
        for (const auto& e : fs::directory_iterator(thread.TempDirectory()))
            EXPECT_EQ(e.path().filename().string().rfind("unc4-", 0), std::string::npos)
                << e.path();
    }
    thread.Stop();
}

} // namespace
} // namespace wdl
