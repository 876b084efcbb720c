// How the database checks turn a plug-in's answer into an outcome.
#pragma once

#include <cstdint>
#include <string>

namespace wdl {

inline constexpr const char* kOdbcNotLoadedText = "ODBC libraries not loaded";
inline constexpr const char* kOdbcNotBoundText = "Unable to bind to ODBC Database Module";
inline constexpr const char* kOracleNotLoadedText = "Oracle libraries not loaded";
inline constexpr const char* kOracleNotBoundText = "Unable to bind to Oracle modules";
inline constexpr const char* kDatabaseRunningText = "Database is running";
inline constexpr const char* kDatabaseNotRunningText = "Database is not running";

// The dummy account of the Oracle probe: a running database refuses it with
// ORA-01017, which only a running database can say.
inline constexpr const char* kOracleProbeUser = "xxx";
inline constexpr const char* kOracleProbePassword = "k5w8p1";

struct DatabaseOutcome {
    int32_t code = 0;
    std::string text;
};

// ODBC and MS SQL: 1 Success, 2 Error, 0 and anything else Unknown; the text
// is "Database is running" or "Database is not running", the latter with the
// driver's reason (from the plug-in's text) in parentheses.
DatabaseOutcome OdbcOutcome(int result, const std::string& pluginText);

// Oracle: the result as the outcome with the plug-in's text; in probe mode a
// text holding "01017" is a running database.
DatabaseOutcome OracleOutcome(bool probe, int result, const std::string& pluginText);

} // namespace wdl
