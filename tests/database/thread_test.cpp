// The database check threads with stand-in plug-ins: every way loading can
// fail, every result, the Oracle modes, and the calls an item on hold or a
// failed load does not make.
#include "config/monitor_types.h"
#include "service/checks/thread_check_msdb.h"
#include "service/checks/thread_check_oracle.h"
#include "tests/support/check_thread_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

using test::Collector;
using test::Item;
using test::RoundTrip;
using test::StoreRoot;

// Each variant is a directory of plug-in builds next to the binaries: missing, noinit, initfail,
// nocheck or ok.
std::string StandIns(const std::string& variant) {
    return test::binDir() + "/../tests/standins/" + variant;
}

// Each run counts the plug-in's calls in a file of its own.
class CallCount {
  public:
    // env_ is built after dir_, so WDL_STANDIN_COUNT names a calls file in this object's own
    // temporary directory. A new CallCount therefore starts with no calls recorded.
    CallCount() : env_("WDL_STANDIN_COUNT", dir_ / "calls") {}
    std::string Calls() { return test::readFile(dir_ / "calls"); }

  private:
    test::TempDir dir_;
    test::ScopedEnv env_;
};

// Builds item 77 with the account scott/tiger. For the ok plug-in, the server string is the
// script: its first character is the result, and the rest becomes the text, followed by
// "|user|password". codes fills ParamByteCodes, which picks the Oracle mode.
std::unique_ptr<ConfigNode> Database(int32_t type, const std::string& server,
                                     const std::string& codes = "", int32_t onHold = 0) {
    auto item = Item(77, type, onHold);
    item->ParamServer = server;
    item->ParamLogin = "scott";
    item->ParamPassword = "tiger";
    item->ParamByteCodes = codes;
    return item;
}

struct Result {
    int32_t code;
    std::string text;
};

// Starts one thread of the given type on the variant and sends the item through it once. It then
// stops the thread and waits up to 10000 for it to end. Code and text come from the item handed
// back.
template <typename Thread>
Result CheckOnce(const std::string& variant, std::unique_ptr<ConfigNode> item) {
    Collector owner;
    Thread thread(&owner, 0, StandIns(variant));
    EXPECT_EQ(thread.Start(), 1);
    ConfigNode back = RoundTrip(thread, owner, std::move(item));
    thread.Stop();
    EXPECT_TRUE(thread.EndThread(10000));
    return {back.run.outcomeCode, back.run.outcomeText};
}

// The threads' own waits go by the test clock.
class DatabaseThreads : public ::testing::Test {
  protected:
    StoreRoot root_;
    test::MockClock clock_;
    test::ScopedClock useClock_{clock_};
};

// Every loading failure gives code 0 and makes no check. nocheck gets Initialise and Shutdown
// only. With ok, the scripted text lands inside the parentheses: "2ERROR: ... - [28000] no"
// becomes "([28000] no|scott|tiger)". An item on hold gives 5 "On Hold" without a CheckDatabase
// call.
TEST_F(DatabaseThreads, OdbcLoadingResultsAndTexts) {
    struct {
        const char* variant;
        int32_t type;
        const char* server;
        int32_t onHold;
        int32_t code;
        const char* text;
        const char* calls;
    } cases[] = {
        {"missing", MonitorOdbc, "1", 0, 0, "ODBC libraries not loaded", ""},
        {"noinit", MonitorOdbc, "1", 0, 0, "ODBC libraries not loaded", ""},
        {"initfail", MonitorOdbc, "1", 0, 0, "ODBC libraries not loaded", "Initialise\n"},
        {"nocheck", MonitorOdbc, "1", 0, 0, "Unable to bind to ODBC Database Module",
         "Initialise\nShutdown\n"},
        {"ok", MonitorOdbc, "1", 0, 1, "Database is running",
         "Initialise\nCheckDatabase\nShutdown\n"},
        {"ok", MonitorMsSql, "2ERROR: Unable to connect to the database - [28000] no", 0, 2,
         "Database is not running ([28000] no|scott|tiger)", "Initialise\nCheckDatabase\nShutdown\n"},
        {"ok", MonitorOdbc, "0ERROR: SQLAllocHandle failed", 0, 0, "Database is not running",
         "Initialise\nCheckDatabase\nShutdown\n"},
        {"ok", MonitorMsSql, "7", 0, 0, "Database is not running",
         "Initialise\nCheckDatabase\nShutdown\n"},
        {"ok", MonitorOdbc, "1", 1, 5, "On Hold", "Initialise\nShutdown\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.server);
        // Made fresh for each case, so the calls compared are this case's alone.
        CallCount count;
        Result r = CheckOnce<CThreadCheckMsDb>(c.variant, Database(c.type, c.server, "", c.onHold));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(count.Calls(), c.calls);
    }
}

// With codes "0" (probe), the check passes xxx/k5w8p1 instead of the item's account, as the
// returned texts show. Codes "1" or empty pass scott/tiger.
TEST_F(DatabaseThreads, OracleModesAndLoadingOnce) {
    struct {
        const char* variant;
        const char* server;
        const char* codes;
        int32_t code;
        const char* text;
    } cases[] = {
        {"missing", "1", "0", 0, "Oracle libraries not loaded"},
        {"nocheck", "1", "0", 0, "Unable to bind to Oracle modules"},
        // Probe mode passes the dummy account; a refusal naming 01017 is a
        // running database.
        {"ok", "2ORA-12541: TNS:no listener", "0", 2, "ORA-12541: TNS:no listener|xxx|k5w8p1"},
        {"ok", "2ORA-01017: invalid username/password", "0", 1, "Database is running"},
        {"ok", "1", "0", 1, "|xxx|k5w8p1"},
        // Logon mode, also when the byte codes are empty.
        {"ok", "2ORA-01017: invalid username/password", "1", 2,
         "ORA-01017: invalid username/password|scott|tiger"},
        {"ok", "1", "", 1, "|scott|tiger"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " " + c.server);
        Result r = CheckOnce<CThreadCheckOracleDb>(c.variant,
                                                   Database(MonitorOracle, c.server, c.codes));
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
    }

    // Loading is tried at the first request only, and a failure lasts.
    CallCount count;
    // The initfail variant has Initialise return nonzero. Both requests below report the libraries
    // as not loaded.
    Collector owner;
    CThreadCheckOracleDb thread(&owner, 0, StandIns("initfail"));
    ASSERT_EQ(thread.Start(), 1);
    // Start alone makes no call into the plug-in; loading waits for the first request.
    EXPECT_EQ(count.Calls(), "");
    for (int i = 0; i < 2; ++i) {
        ConfigNode back = RoundTrip(thread, owner, Database(MonitorOracle, "1", "0"));
        EXPECT_EQ(back.run.outcomeText, "Oracle libraries not loaded");
    }
    thread.Stop();
    EXPECT_TRUE(thread.EndThread(10000));
    // Two requests led to a single Initialise, and no Shutdown follows the failed one.
    EXPECT_EQ(count.Calls(), "Initialise\n");
}

} // namespace
} // namespace wdl
