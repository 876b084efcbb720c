// One logon test through the ODBC driver manager: connect, and disconnect at
// once when the logon was accepted. Nothing is kept between calls.
#pragma once

#include "plugins/odbc/odbc_api.h"

#include <string>

namespace wdl::odbc {

// 1 logon accepted; 2 refused or failed (text: the connect text and the
// driver's reason); 0 the ODBC environment failed (text says which call).
// A `source` holding "=" is a connection string (no data source name can
// hold one); the account is appended to it. `text` is cut to size - 1 bytes
// and ended by a NUL; with size <= 0 nothing is written.
int CheckDatabaseWith(const OdbcApi& api, const char* source, const char* user,
                      const char* password, char* text, int size, long loginTimeout);

// The value of a connection-string attribute, braced when it holds ';', '{'
// or '}' (a '}' inside is doubled), as ODBC quotes such values.
std::string ConnectionValue(const std::string& value);

} // namespace wdl::odbc
