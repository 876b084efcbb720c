// How the database checks read a plug-in's answer.
#include "service/checks/check_database.h"

#include <gtest/gtest.h>

namespace wdl {
namespace {

// OdbcOutcome turns result 1 into code 1 and result 2 into code 2; any other result gives code 0.
// For result 2, any detail after " - " is added in parentheses. Otherwise the text is the plain
// "Database is not running".
TEST(DatabaseOutcome, OdbcAndOracle) {
    struct {
        int result;
        const char* text;
        int32_t code;
        const char* want;
    } odbc[] = {
        {1, "", 1, "Database is running"},
        {2, "ERROR: Unable to connect to the database", 2, "Database is not running"},
        {2, "ERROR: Unable to connect to the database - [08001] could not connect", 2,
         "Database is not running ([08001] could not connect)"},
        {0, "ERROR: SQLAllocHandle failed\n", 0, "Database is not running"},
        {7, "", 0, "Database is not running"},
    };
    for (const auto& c : odbc) {
        DatabaseOutcome o = OdbcOutcome(c.result, c.text);
        EXPECT_EQ(o.code, c.code) << c.result;
        EXPECT_EQ(o.text, c.want) << c.result;
    }
    // A 500-character detail is cut so that the whole outcome text is 384 characters long.
    EXPECT_EQ(OdbcOutcome(2, "ERROR: Unable to connect to the database - " + std::string(500, 'r'))
                  .text.size(),
              384u);

    // In probe mode, a result 2 naming ORA-01017 counts as running. Without probe, the plug-in's
    // text passes through unchanged, and result 5 gives code 0 while keeping the text.
    struct {
        bool probe;
        int result;
        const char* text;
        int32_t code;
        const char* want;
    } oracle[] = {
        {true, 2, "ORA-01017: invalid username/password; logon denied", 1, "Database is running"},
        {true, 2, "ORA-12541: TNS:no listener", 2, "ORA-12541: TNS:no listener"},
        {true, 1, "", 1, ""},
        {false, 2, "ORA-01017: invalid username/password; logon denied", 2,
         "ORA-01017: invalid username/password; logon denied"},
        {false, 1, "", 1, ""},
        {false, 5, "odd", 0, "odd"},
    };
    for (const auto& c : oracle) {
        DatabaseOutcome o = OracleOutcome(c.probe, c.result, c.text);
        EXPECT_EQ(o.code, c.code) << c.text;
        EXPECT_EQ(o.text, c.want) << c.text;
    }
}

} // namespace
} // namespace wdl
