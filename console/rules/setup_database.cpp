/*
 * Rules for the ODBC/MS SQL and Oracle connect dialogs. Each dialog has an Initial that fills its
 * fields from SetupStart, a Check that may refuse OK, and an Apply that writes back after SetType.
 * Both keep the data source or TNS name in ParamServer and the account in ParamLogin and
 * ParamPassword. Oracle adds byte code 0 for logging on.
 */
#include "console/rules/setup_database.h"

#include "config/monitor_types.h"

namespace wdl::console {

OdbcFields OdbcInitial(const NodeConfig& copy, int32_t type, const std::string& root) {
    const NodeConfig s = SetupStart(copy, type, root);
    return {s.ParamServer, s.ParamLogin, s.ParamPassword};
}

Verdict CheckOdbc(const OdbcFields& f) {
    // Only the data source name is required; login and password may stay empty.
    if (Trim(SingleLine(f.dsn)).empty()) return Refuse("ODBC Data Source Name name is empty");
    return {};
}

void ApplyOdbc(NodeConfig& copy, int32_t type, const OdbcFields& f) {
    SetType(copy, type);
    copy.ParamServer = FieldValue(Trim(f.dsn));
    copy.ParamLogin = FieldValue(Trim(f.login));
    // Unlike the login, the password is not trimmed, since blanks may belong to it.
    copy.ParamPassword = FieldValue(f.password);
}

OracleFields OracleInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorOracle, root);
    return {s.ParamServer, ByteFlag(s.ParamByteCodes, 0), s.ParamLogin, s.ParamPassword};
}

Verdict CheckOracle(const OracleFields& f) {
    if (Trim(SingleLine(f.server)).empty()) return Refuse("Server name is empty");
    return {};
}

void ApplyOracle(NodeConfig& copy, const OracleFields& f) {
    SetType(copy, MonitorOracle);
    copy.ParamServer = FieldValue(Trim(f.server));
    // Byte code 0 is written alone; any other characters of ParamByteCodes stay.
    SetByteFlag(copy.ParamByteCodes, 0, f.logon);
    copy.ParamLogin = FieldValue(Trim(f.login));
    copy.ParamPassword = FieldValue(f.password);
}

} // namespace wdl::console
