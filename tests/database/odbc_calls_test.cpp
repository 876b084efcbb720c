// The ODBC plug-in's steps with the driver manager replaced: each failing
// call gives its text and result, and every handle made is freed.
#include "plugins/odbc/check_odbc.h"
#include "plugins/odbc/odbc_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace wdl::odbc {
namespace {

// One shared record of the fake calls, reset for each case, because the fakes are plain functions
// with no context of their own.
struct Script {
    // Names the call made to fail; "Connect" covers both Connect and DriverConnect, and an empty
    // name lets every call succeed.
    std::string failing; // the call that fails
    int allocs = 0, frees = 0, disconnects = 0;
    // Holds the login timeout the plug-in set, or -1 until it sets one.
    long timeout = -1;
    std::string connected; // what Connect or DriverConnect got
    // Shaped as "[state] message": GetDiagRec takes characters 1 to 5 as the state and the text
    // from offset 8 on, which gives state 28P01 and a message holding a newline and the password.
    const char* diagnostic = "[28P01] FATAL:  password authentication\nfailed for \"secret\"";
} script;

SQLRETURN Result(const char* call) {
    return script.failing == call ? SQL_ERROR : SQL_SUCCESS;
}
SQLRETURN AllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* out) {
    if (Result(type == SQL_HANDLE_ENV ? "AllocEnv" : "AllocDbc") != SQL_SUCCESS) return SQL_ERROR;
    ++script.allocs;
    *out = reinterpret_cast<SQLHANDLE>(intptr_t(script.allocs));
    return SQL_SUCCESS;
}
SQLRETURN SetEnvAttr(SQLHENV, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
    EXPECT_EQ(attr, SQL_ATTR_ODBC_VERSION);
    // The plug-in must ask for ODBC 2 behaviour; any other attribute or value fails the test.
    EXPECT_EQ(intptr_t(value), SQL_OV_ODBC2);
    return Result("SetEnvAttr");
}
SQLRETURN SetConnectAttr(SQLHDBC, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER) {
    if (attr == SQL_ATTR_LOGIN_TIMEOUT) script.timeout = long(intptr_t(value));
    return SQL_SUCCESS;
}
SQLRETURN Connect(SQLHDBC, SQLCHAR* dsn, SQLSMALLINT, SQLCHAR* user, SQLSMALLINT, SQLCHAR* pwd,
                  SQLSMALLINT) {
    script.connected = std::string((char*)dsn) + "/" + (char*)user + "/" + (char*)pwd;
    return Result("Connect");
}
SQLRETURN DriverConnect(SQLHDBC, SQLHWND, SQLCHAR* in, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                        SQLSMALLINT*, SQLUSMALLINT completion) {
    // The plug-in must never let the driver prompt.
    EXPECT_EQ(completion, SQL_DRIVER_NOPROMPT);
    script.connected = (char*)in;
    return Result("Connect");
}
SQLRETURN Disconnect(SQLHDBC) {
    ++script.disconnects;
    return SQL_SUCCESS;
}
SQLRETURN FreeHandle(SQLSMALLINT, SQLHANDLE) {
    ++script.frees;
    return SQL_SUCCESS;
}
SQLRETURN GetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR* state, SQLINTEGER*,
                     SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
    if (!script.diagnostic) return SQL_NO_DATA;
    std::memcpy(state, script.diagnostic + 1, 5);
    state[5] = 0;
    std::snprintf((char*)message, size_t(size), "%s", script.diagnostic + 8);
    *length = SQLSMALLINT(std::strlen((char*)message));
    return SQL_SUCCESS;
}

// Positional, in the order of OdbcApi's members, which this brace initialization depends on.
const OdbcApi kFake{AllocHandle, SetEnvAttr, SetConnectAttr, Connect, DriverConnect,
                    Disconnect, FreeHandle, GetDiagRec};

TEST(OdbcPlugin, EachStepAndItsText) {
    // Each case makes one call fail and checks the result, the text left in the buffer and the
    // disconnect count; a failure before Connect never disconnects, and "old text" must be
    // overwritten even on success.
    struct {
        const char* failing;
        int result;
        const char* text;
        int disconnects;
    } cases[] = {
        {"", 1, "", 1},
        {"AllocEnv", 0, "ERROR: SQLAllocHandle failed\n", 0},
        {"SetEnvAttr", 0, "ERROR: SQLSetEnvAttr failed", 0},
        {"AllocDbc", 0, "ERROR: SQLAllocHandle failed", 0},
        // The driver's reason follows, on one line, the password masked.
        {"Connect", 2,
         "ERROR: Unable to connect to the database - [28P01] FATAL:  password authentication "
         "failed for \"***\"",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        script = Script{};
        script.failing = c.failing;
        char text[384];
        std::strcpy(text, "old text");
        // The last argument is the login timeout, recorded as 3; the source "pg", which has no
        // '=', reaches Connect as name, user and password.
        EXPECT_EQ(CheckDatabaseWith(kFake, "pg", "wdl", "secret", text, sizeof text, 3), c.result);
        EXPECT_STREQ(text, c.text);
        // Every handle allocated is freed, whichever step failed.
        EXPECT_EQ(script.allocs, script.frees);
        EXPECT_EQ(script.disconnects, c.disconnects);
    }
    EXPECT_EQ(script.timeout, 3);
    EXPECT_EQ(script.connected, "pg/wdl/secret");
}

TEST(OdbcPlugin, TextIsCutToTheBuffer) {
    script = Script{};
    script.failing = "Connect";
    char text[8];
    std::memset(text, 'x', sizeof text);
    // Size 5 keeps the first four characters and the terminator, and the byte after the limit
    // stays untouched; a null source, user and password still reach the failing Connect.
    EXPECT_EQ(CheckDatabaseWith(kFake, nullptr, nullptr, nullptr, text, 5, 15), 2);
    EXPECT_STREQ(text, "ERRO");
    EXPECT_EQ(text[5], 'x');
    EXPECT_EQ(CheckDatabaseWith(kFake, "a", "b", "c", text, 0, 15), 2);
    EXPECT_EQ(text[0], 'E'); // size 0: nothing written
    // A null buffer is accepted, and only the result is reported.
    EXPECT_EQ(CheckDatabaseWith(kFake, "a", "b", "c", nullptr, 100, 15), 2);
    EXPECT_EQ(script.connected, "a/b/c");
}

TEST(OdbcPlugin, ConnectionStringsGetTheAccountQuoted) {
    struct {
        const char* source;
        const char* user;
        const char* password;
        const char* want;
    } cases[] = {
        {"DRIVER={SQLite3};DATABASE=/tmp/x.db", "", "", "DRIVER={SQLite3};DATABASE=/tmp/x.db"},
        {"DSN=pg;", "wdl", "pw", "DSN=pg;UID=wdl;PWD=pw"},
        {"DSN=pg", "wdl", "a;b}}c=}", "DSN=pg;UID=wdl;PWD={a;b}}}}c=}}}"},
        {"DSN=pg", "x;PWD=y", "", "DSN=pg;UID={x;PWD=y}"},
    };
    // Sources holding '=' go to DriverConnect with UID and PWD appended, adding ';' only when the
    // source lacks one, and an empty value is left out; a value holding ';' is wrapped in braces
    // with each '}' doubled, so "a;b}}c=}" becomes "{a;b}}}}c=}}}" and a user holding ";PWD=y"
    // stays a single value.
    for (const auto& c : cases) {
        script = Script{};
        char text[64];
        EXPECT_EQ(CheckDatabaseWith(kFake, c.source, c.user, c.password, text, sizeof text, 15), 1);
        EXPECT_EQ(script.connected, c.want);
    }
}

} // namespace
} // namespace wdl::odbc
