// libwdldbod.so: the ODBC plug-in of the database checks. The service binds
// these by name; strings are UTF-8, a null string reads as empty.
#include "plugins/odbc/check_odbc.h"
#include "plugins/odbc/odbc_texts.h"

#include <atomic>

namespace wdl::odbc {

const OdbcApi& DriverManager() {
    static const OdbcApi api{SQLAllocHandle, SQLSetEnvAttr, SQLSetConnectAttr, SQLConnect,
                             SQLDriverConnect, SQLDisconnect, SQLFreeHandle, SQLGetDiagRec};
    return api;
}

namespace {
std::atomic<long> loginTimeout{kDefaultLoginTimeout};
}

} // namespace wdl::odbc

#define WDL_EXPORT extern "C" __attribute__((visibility("default")))

WDL_EXPORT int Initialise() {
    return 0;
}

WDL_EXPORT void Shutdown() {}

WDL_EXPORT int CheckDatabase(const char* source, const char* user, const char* password,
                             char* text, int size) {
    using namespace wdl::odbc;
    return CheckDatabaseWith(DriverManager(), source, user, password, text, size,
                             loginTimeout.load());
}

// The seconds a logon may take; the service passes its OdbcLoginTimeLimit.
WDL_EXPORT void SetLoginTimeout(long seconds) {
    wdl::odbc::loginTimeout = seconds > 0 ? seconds : wdl::odbc::kDefaultLoginTimeout;
}
