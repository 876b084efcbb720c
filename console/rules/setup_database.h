// The database setup dialogs: ODBC and MS SQL share one ("Connect to
// Database"), Oracle has its own ("Connect to Database through SQLNet").
#pragma once

#include "console/rules/setup_common.h"

namespace wdl::console {

struct OdbcFields {
    std::string dsn;
    std::string login;
    std::string password;
};
// `type` is the entry chosen (110 or 111).
OdbcFields OdbcInitial(const NodeConfig& copy, int32_t type, const std::string& root);
Verdict CheckOdbc(const OdbcFields& f);
void ApplyOdbc(NodeConfig& copy, int32_t type, const OdbcFields& f);

struct OracleFields {
    std::string server; // TNS name
    bool logon = false; // "Logon to the database" instead of "TnsPing"
    std::string login;
    std::string password;
};
OracleFields OracleInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckOracle(const OracleFields& f);
void ApplyOracle(NodeConfig& copy, const OracleFields& f);

} // namespace wdl::console
