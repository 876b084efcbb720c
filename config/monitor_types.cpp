/*
 * Maps monitor type codes and item status codes to their display texts, and fills the starting
 * parameters of a node for a chosen type. Type names come from a linear search of a code/name
 * table. Status texts come from a table indexed by the status value, and out-of-range values fall
 * to its first row. ApplyTypeDefaults picks one row of defaults per type and copies its non-null
 * cells into the node. A few type-specific overrides are applied after the copy.
 */
#include "config/monitor_types.h"

#include "config/config_node.h"
#include "config/config_store.h"

namespace wdl {

namespace {

struct TypeName {
    int32_t code;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {MonitorIcmpPing, "Icmp Ping"},
    {MonitorDiskSpace, "Disk Space"},
    {MonitorTcpIp, "Tcp/Ip"},
    {MonitorPop3, "Pop3 Mailserver"},
    {MonitorSmtp, "Smtp Mailserver"},
    {MonitorHttp, "Http/Https"},
    {MonitorFtp, "Ftp"},
    {MonitorRsh, "UNIX Shell Script (RSH)"},
    {MonitorService, "Service"},
    {MonitorFileExistence, "File Existence"},
    {MonitorEventLog, "Event Log"},
    {MonitorVbScript, "VBScript"},
    {MonitorOdbc, "Database - ODBC"},
    {MonitorMsSql, "Database - MS SQL"},
    {MonitorOracle, "Database - Oracle"},
};

struct StatusTexts {
    const char* status;
    const char* occurrence;
    const char* report;
};

// The rows are indexed by status value, so their order must match ItemStatus: status 1 gives
// "Success", "Recovery" and "Up".
constexpr StatusTexts kStatusTexts[] = {
    {"Unknown", "Unknown", "Unknown"},
    {"Success", "Recovery", "Up"},
    {"Error", "Error", "Down"},
    {"Failure", "Failure", "Down"},
    {"Maintenance", "Maintenance", "Maintenance"},
    {"On Hold", "On Hold", "On Hold"},
};

const StatusTexts& TextsOf(int32_t status) {
    // Anything below 0 or above StatusOnHold (5) uses row 0, so -1 and 6 both read "Unknown".
    if (status < 0 || status > StatusOnHold) return kStatusTexts[0];
    return kStatusTexts[status];
}

// The HTTP type starts out pointing at a demonstration page; the user is
// expected to replace it before the item is ever checked.
constexpr const char* kDemoWebServer = "demo.orvanta.example:80";
constexpr const char* kDemoWebPage = "/wardline/demo.html";

} // namespace

// A linear scan. MonitorNone, MonitorFolder and any code missing from the table get "Unknown".
const char* MonitorTypeName(int32_t type) {
    for (const TypeName& t : kTypeNames)
        if (t.code == type) return t.name;
    return "Unknown";
}

const char* StatusText(int32_t status) {
    return TextsOf(status).status;
}
const char* OccurrenceText(int32_t status) {
    return TextsOf(status).occurrence;
}
const char* ReportText(int32_t status) {
    return TextsOf(status).report;
}

// busy takes precedence over the status, whatever the status is.
const char* DisplayStatusText(int32_t status, bool busy) {
    return busy ? "Processing" : StatusText(status);
}

void ApplyTypeDefaults(NodeConfig& n, int32_t type, const std::string& root) {
    // One row per type: server, byte codes, Param1..Param3. A null cell keeps
    // the current value.
    struct Row {
        const char* server;
        const char* byteCodes;
        const char* p1;
        const char* p2;
        const char* p3;
    };
    // The row starts all null, and the default case returns before the node is touched, so a type
    // with no row leaves the node unchanged.
    Row row{};
    bool clearP4to6 = false;
    switch (type) {
    case MonitorIcmpPing:
        row = {"", "", "1000", "4", ""};
        break;
    case MonitorDiskSpace:
        row = {"", "CF", "1024", "", ""};
        break;
    case MonitorTcpIp:
        row = {"", "00", "80", "", ""};
        break;
    case MonitorPop3:
        row = {"", "01", "110", "", "+OK"};
        break;
    case MonitorSmtp:
        row = {"", "01", "25", "", "220"};
        break;
    case MonitorHttp:
        row = {kDemoWebServer, "10000", "", kDemoWebPage, "<h1>Welcome to Orvanta Demo Page</h1>"};
        break;
    case MonitorFtp:
        row = {"", "0000", "", "127.0.0.1:80", ""};
        clearP4to6 = true;
        break;
    case MonitorRsh:
        row = {"", "0", "", "*", "3000"};
        clearP4to6 = true;
        break;
    case MonitorService:
        row = {"", "", "", "", ""};
        break;
    case MonitorFileExistence:
        row = {"", "00", "", "", ""};
        break;
    case MonitorEventLog:
        row = {"", "00111110", "Application", "", ""};
        clearP4to6 = true;
        break;
    case MonitorVbScript:
        row = {"", "", nullptr, "IsWeekend", ""};
        clearP4to6 = true;
        break;
    case MonitorOdbc:
    case MonitorMsSql:
        // Null Param cells keep whatever the node already held in Param1..Param3 for the database
        // types.
        row = {"", "", nullptr, nullptr, nullptr};
        break;
    case MonitorOracle:
        row = {"", "0", nullptr, nullptr, nullptr};
        break;
    default:
        return;
    }
    // Every type with a row resets the login fields. Server and byte codes are never null in the
    // table, so they are always overwritten.
    n.ParamIsLogin = 0;
    n.ParamLogin.clear();
    n.ParamPassword.clear();
    n.ParamServer = row.server;
    n.ParamByteCodes = row.byteCodes;
    if (row.p1) n.Param[0] = row.p1;
    if (row.p2) n.Param[1] = row.p2;
    if (row.p3) n.Param[2] = row.p3;
    // clearP4to6 empties Param4..Param6 for the types that set it.
    if (clearP4to6) n.Param[3] = n.Param[4] = n.Param[5] = "";
    // HTTP does not set clearP4to6; it puts its own value in Param4 and clears Param5 and Param6
    // here instead.
    if (type == MonitorHttp) {
        n.Param[3] = "127.0.0.1:80";
        n.Param[4] = n.Param[5] = "";
    }
    // The VBScript row leaves Param1 null, so the only value it gets is this sample script path
    // under root, cut to kTextWidth. Param7 is cleared as well.
    if (type == MonitorVbScript) {
        n.Param[0] = BuildPath(root, "server/scripts/monitor/Sample.vbs").substr(0, kTextWidth);
        n.Param[6] = "";
    }
}

} // namespace wdl
