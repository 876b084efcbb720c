// The two code tables every part of the system shares: the monitor type of a
// node (`Type`) and the status of an item, with their display texts.
#pragma once

#include <cstdint>
#include <string>

namespace wdl {

struct NodeConfig;

enum MonitorType : int32_t {
    MonitorNone = 0,
    MonitorFolder = 1,
    MonitorIcmpPing = 10,
    MonitorDiskSpace = 20,
    MonitorTcpIp = 30,
    MonitorPop3 = 31,
    MonitorSmtp = 32,
    MonitorHttp = 33,
    MonitorFtp = 34,
    MonitorRsh = 35,
    MonitorService = 50,
    MonitorFileExistence = 60,
    MonitorEventLog = 90,
    MonitorVbScript = 100,
    MonitorOdbc = 110,
    MonitorMsSql = 111,
    MonitorOracle = 112,
};

// "Icmp Ping", "Tcp/Ip", ...; "Unknown" for any code without a name (0 and 1
// included: they are not monitor types).
const char* MonitorTypeName(int32_t type);

enum ItemStatus : int32_t {
    StatusUnknown = 0,
    StatusSuccess = 1,
    StatusError = 2,
    StatusFailure = 3,
    StatusMaintenance = 4,
    StatusOnHold = 5,
};

// Console list, activity log, text log, template result field.
const char* StatusText(int32_t status);
// Template field naming what happened: Success reads "Recovery".
const char* OccurrenceText(int32_t status);
// Availability reports: "Up", "Down", ...
const char* ReportText(int32_t status);
// What the console shows: "Processing" while a check is under way.
const char* DisplayStatusText(int32_t status, bool busy);

// Fills the parameters a freshly chosen monitor type starts with, as the
// console does when the user picks the type. `root` is the installation root
// (the VBScript type points at the sample script below it). Types without
// defaults leave the node unchanged.
void ApplyTypeDefaults(NodeConfig& node, int32_t type, const std::string& root);

} // namespace wdl
