// The texts of the ODBC plug-in, shared with the check that reads them.
#pragma once

namespace wdl::odbc {

inline constexpr const char* kEnvAllocFailed = "ERROR: SQLAllocHandle failed\n";
inline constexpr const char* kEnvAttrFailed = "ERROR: SQLSetEnvAttr failed";
inline constexpr const char* kConnAllocFailed = "ERROR: SQLAllocHandle failed";
inline constexpr const char* kConnectFailed = "ERROR: Unable to connect to the database";
// The driver's first diagnostic follows the connect text after this.
inline constexpr const char* kReasonSeparator = " - ";

inline constexpr long kDefaultLoginTimeout = 15;

} // namespace wdl::odbc
