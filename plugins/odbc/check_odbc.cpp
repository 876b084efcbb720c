/*
 * Tests one ODBC logon and reports it as 1 (accepted), 2 (refused or failed) or 0 (environment
 * setup failed), with a message in the caller's buffer. CheckDatabaseWith allocates the
 * environment, sets its ODBC version, allocates a connection, then connects either by data source
 * name or by a connection string built with ConnectionValue. Every call goes through the OdbcApi
 * table, and every handle is freed before returning. On failure, FirstDiagnostic reads the
 * driver's first record from the connection handle while it still exists.
 */
#include "plugins/odbc/check_odbc.h"

#include "plugins/odbc/odbc_texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wdl::odbc {

namespace {

// Copies at most size - 1 bytes and always ends with a NUL; with size 4, "abcdef" becomes "abc".
void Put(char* text, int size, const std::string& s) {
    if (!text || size <= 0) return;
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

// "[SQLSTATE] message" of the first diagnostic record, on one line; a driver
// that repeats the password in its message never shows it.
std::string FirstDiagnostic(const OdbcApi& api, SQLSMALLINT type, SQLHANDLE handle,
                            const std::string& password) {
    // Five SQLSTATE characters plus the NUL; strnlen caps both texts inside their arrays even if
    // the driver leaves no terminator.
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN rc = api.GetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    if (!SQL_SUCCEEDED(rc)) return {};
    std::string text(reinterpret_cast<char*>(message),
                     strnlen(reinterpret_cast<char*>(message), sizeof message - 1));
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Searching on from at + 3 skips the "***" just written, so "bad pw pw" with password "pw"
    // becomes "bad *** ***" and a password found inside "***" is never matched again.
    if (!password.empty())
        for (size_t at = text.find(password); at != std::string::npos;
             at = text.find(password, at + 3))
            text.replace(at, password.size(), "***");
    return "[" + std::string(reinterpret_cast<char*>(state), strnlen((char*)state, 5)) + "] " +
           text;
}

// ODBC's signatures take non-const SQLCHAR*; the pointer is valid only while `s` lives unchanged.
SQLCHAR* Sql(const std::string& s) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

} // namespace

std::string ConnectionValue(const std::string& value) {
    // "a;b}c" becomes "{a;b}}c}"; values without ';', '{' or '}' pass through unchanged.
    if (value.find_first_of(";{}") == std::string::npos) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

int CheckDatabaseWith(const OdbcApi& api, const char* source, const char* user,
                      const char* password, char* text, int size, long loginTimeout) {
    const std::string dsn = source ? source : "";
    const std::string account = user ? user : "";
    const std::string secret = password ? password : "";
    Put(text, size, "");

    SQLHANDLE env = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(api.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        Put(text, size, kEnvAllocFailed);
        return 0;
    }
    // ODBC requires the version attribute before a connection handle can be allocated from this
    // environment.
    if (!SQL_SUCCEEDED(api.SetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                      reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0))) {
        Put(text, size, kEnvAttrFailed);
        api.FreeHandle(SQL_HANDLE_ENV, env);
        return 0;
    }
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(api.AllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        Put(text, size, kConnAllocFailed);
        api.FreeHandle(SQL_HANDLE_ENV, env);
        return 0;
    }
    // Without a login time-out a driver may wait for ever on a silent peer,
    // and the database thread is the only one there is.
    if (loginTimeout > 0)
        api.SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(intptr_t(loginTimeout)), 0);

    SQLRETURN rc;
    if (dsn.find('=') != std::string::npos) {
        std::string connection = dsn;
        // Empty values are skipped, and a ';' is added only when needed: "DSN=x;" with user "bob"
        // gives "DSN=x;UID=bob".
        auto add = [&](const char* key, const std::string& value) {
            if (value.empty()) return;
            if (!connection.empty() && connection.back() != ';') connection += ';';
            connection += key;
            connection += ConnectionValue(value);
        };
        add("UID=", account);
        add("PWD=", secret);
        rc = api.DriverConnect(dbc, nullptr, Sql(connection), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT);
    } else {
        rc = api.Connect(dbc, Sql(dsn), SQL_NTS, Sql(account), SQL_NTS, Sql(secret), SQL_NTS);
    }
    int result;
    if (SQL_SUCCEEDED(rc)) {
        api.Disconnect(dbc);
        result = 1;
    } else {
        // Read before FreeHandle, because the diagnostics belong to the connection handle.
        std::string reason = FirstDiagnostic(api, SQL_HANDLE_DBC, dbc, secret);
        Put(text, size, reason.empty() ? std::string(kConnectFailed)
                                       : kConnectFailed + std::string(kReasonSeparator) + reason);
        result = 2;
    }
    // The connection is freed before its parent environment.
    api.FreeHandle(SQL_HANDLE_DBC, dbc);
    api.FreeHandle(SQL_HANDLE_ENV, env);
    return result;
}

} // namespace wdl::odbc
