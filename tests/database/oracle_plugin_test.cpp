// libwdldbor with a stand-in for Oracle's client, found through ORACLE_HOME.
#include "platform/plugin_library.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace wdl {
namespace {

using CheckFn = int (*)(const char*, const char*, const char*, char*, int);

class OraclePlugin : public ::testing::Test {
  protected:
    // count_ is initialised after dir_ because of declaration order, so WDL_OCI_COUNT names a file
    // in this fixture's temporary directory. A constructor cannot use ASSERT, so opening the
    // plug-in is only EXPECTed.
    OraclePlugin() : count_("WDL_OCI_COUNT", dir_ / "count") {
        EXPECT_TRUE(plugin_.Open(test::binDir(), "libwdldbor.so")) << plugin_.Error();
        initialise_ = plugin_.Bind<int (*)()>("Initialise");
        shutdown_ = plugin_.Bind<void (*)()>("Shutdown");
        check_ = plugin_.Bind<CheckFn>("CheckDatabase");
        lastError_ = plugin_.Bind<const char* (*)()>("LastLoadError");
    }
    // Shutdown is called even after a test whose Initialise calls failed.
    ~OraclePlugin() override { shutdown_(); }

    // ORACLE_HOME is set by a ScopedEnv local to this call, around initialise_ only. It points at
    // a per-client directory such as ok, nowhere or nologon.
    int Initialise(const std::string& client) {
        test::ScopedEnv home("ORACLE_HOME", test::binDir() + "/../tests/standins/oci/" + client);
        return initialise_();
    }
    // allocs frees logons logoffs
    std::string Counts() { return test::readFile(dir_ / "count"); }

    test::TempDir dir_;
    test::ScopedEnv count_;
    PluginLibrary plugin_;
    int (*initialise_)() = nullptr;
    void (*shutdown_)() = nullptr;
    CheckFn check_ = nullptr;
    const char* (*lastError_)() = nullptr;
};

TEST_F(OraclePlugin, LogonsAndTheirTexts) {
    ASSERT_EQ(Initialise("ok"), 0) << lastError_();
    struct {
        const char* connect;
        const char* user;
        const char* password;
        int result;
        const char* text;
    } cases[] = {
        {"up", "scott", "tiger", 1, "untouched"},
        {"up", "scott", "wrong", 2, "ORA-01017: invalid username/password; logon denied"},
        {"nolistener", "xxx", "k5w8p1", 2, "ORA-12541: TNS:no listener"},
        {"open", "xxx", "k5w8p1", 1, "untouched"},
    };
    for (const auto& c : cases) {
        char text[384];
        std::strcpy(text, "untouched");
        EXPECT_EQ(check_(c.connect, c.user, c.password, text, sizeof text), c.result) << c.connect;
        EXPECT_STREQ(text, c.text) << c.connect;
    }
    // A size of 10 leaves room for nine characters and the terminator, and "ORA-12541" is exactly
    // nine. User and password are null here.
    char small[16];
    EXPECT_EQ(check_("nolistener", nullptr, nullptr, small, 10), 2);
    EXPECT_STREQ(small, "ORA-12541");
    // Every handle freed; one logoff per accepted logon.
    EXPECT_EQ(Counts(), "10 10 5 2\n");
}

// A failed Initialise leaves checks returning 2, and a later successful Initialise makes the same
// check return 1.
TEST_F(OraclePlugin, MissingClientOrCallLeavesItUnloaded) {
    EXPECT_EQ(Initialise("nowhere"), -1);
    EXPECT_NE(std::strstr(lastError_(), "libclntsh.so"), nullptr) << lastError_();
    EXPECT_EQ(Initialise("nologon"), -1);
    EXPECT_STREQ(lastError_(), "libclntsh.so lacks OCILogon");
    char text[64];
    EXPECT_EQ(check_("open", "a", "b", text, sizeof text), 2);
    EXPECT_EQ(Initialise("ok"), 0);
    EXPECT_EQ(check_("open", "a", "b", text, sizeof text), 1);
}

} // namespace
} // namespace wdl
