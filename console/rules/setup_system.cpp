/*
 * Rules for the Disk Space, Service, File Existence and Event Log dialogs. All four share the
 * logon fields, read by LogonInitial and written by ApplyLogon through ParamIsLogin, ParamLogin
 * and ParamPassword. Each Apply calls SetType before writing its own values. Disk Space changes
 * only the first two byte codes. File Existence and Event Log rewrite ParamByteCodes whole, so the
 * order of those characters must match what their Initial reads.
 */
#include "console/rules/setup_system.h"

#include "config/monitor_types.h"
#include "console/core/general_page.h"

#include <cctype>

namespace wdl::console {

LogonFields LogonInitial(const NodeConfig& s) {
    // Any nonzero ParamIsLogin counts as "this account".
    return {s.ParamIsLogin != 0, s.ParamLogin, s.ParamPassword};
}

void ApplyLogon(NodeConfig& copy, const LogonFields& f) {
    copy.ParamIsLogin = f.thisAccount ? 1 : 0;
    copy.ParamLogin = FieldValue(Trim(f.login));
    // A password is taken as typed: blanks may belong to it.
    copy.ParamPassword = FieldValue(f.password);
}

// ---- Disk Space ----

DiskFields DiskInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorDiskSpace, root);
    DiskFields f;
    f.server = s.ParamServer;
    const char drive =
        char(std::toupper(static_cast<unsigned char>(ByteCodeAt(s.ParamByteCodes, 0))));
    // A drive byte that is missing, a digit such as the '0' padding, or any non-letter shows as
    // 'C'. A stored "d" shows as 'D'.
    f.drive = drive >= 'A' && drive <= 'Z' ? drive : 'C';
    // Any character other than 'U', including a missing one, means a free-space limit.
    f.usedLimit = ByteCodeAt(s.ParamByteCodes, 1) == 'U';
    f.space = NonZeroOr(s.Param[0], "1000");
    f.logon = LogonInitial(s);
    return f;
}

Verdict CheckDisk(const DiskFields& f) {
    long v = 0;
    std::string ignored;
    // Zero, a negative value or text that is not a number is refused. The range message is
    // discarded for a fixed text.
    if (!ParseBoundedInt(f.space, 1, 2147483647L, v, ignored))
        return Refuse("Space must must be greater than 0");
    if (ServerName(f.server).empty()) return Refuse("Servername is empty");
    return {};
}

void ApplyDisk(NodeConfig& copy, const DiskFields& f) {
    SetType(copy, MonitorDiskSpace);
    copy.ParamServer = ServerName(f.server);
    // The drive is written unchecked. DiskInitial only ever offers A to Z.
    SetByteCode(copy.ParamByteCodes, 0, f.drive);
    SetByteCode(copy.ParamByteCodes, 1, f.usedLimit ? 'U' : 'F');
    long v = 0;
    std::string ignored;
    // Relies on CheckDisk having passed, so that v holds a value from 1 to 2147483647.
    ParseBoundedInt(f.space, 1, 2147483647L, v, ignored);
    copy.Param[0] = std::to_string(v);
    ApplyLogon(copy, f.logon);
}

// ---- Service ----

ServiceFields ServiceInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorService, root);
    return {s.ParamServer, s.Param[0], LogonInitial(s)};
}

Verdict CheckService(const ServiceFields& f) {
    if (ServerName(f.computer).empty()) return Refuse("Computername is empty");
    if (Trim(SingleLine(f.service)).empty()) return Refuse("Servicename is empty");
    return {};
}

void ApplyService(NodeConfig& copy, const ServiceFields& f) {
    SetType(copy, MonitorService);
    copy.ParamServer = ServerName(f.computer);
    copy.Param[0] = FieldValue(Trim(f.service));
    ApplyLogon(copy, f.logon);
}

// ---- File Existence ----

FileFields FileInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorFileExistence, root);
    return {s.Param[0], ByteFlag(s.ParamByteCodes, 1), s.Param[1], LogonInitial(s)};
}

Verdict CheckFile(const FileFields& f) {
    if (!IsServicePath(Trim(SingleLine(f.path))))
        return Refuse("File must be in UNC format (i.e.: \\\\server\\share\\...)", false);
    if (f.mustContain && SingleLine(f.match).empty())
        return Refuse("Please enter the string to be matched", false);
    return {};
}

void ApplyFile(NodeConfig& copy, const FileFields& f) {
    const std::string path = FieldValue(Trim(f.path));
    SetType(copy, MonitorFileExistence);
    copy.Param[0] = path;
    // The server comes from the stored, cut path: "\\fs1\share\a.txt" gives "fs1", and "/var/x"
    // gives "localhost".
    copy.ParamServer = FieldValue(PathServer(path));
    // Character 0 is always "0" and character 1 holds mustContain. Any further characters are
    // dropped.
    copy.ParamByteCodes = std::string("0") + (f.mustContain ? "1" : "0");
    copy.Param[1] = FieldValue(f.match);
    ApplyLogon(copy, f.logon);
}

// ---- Event Log ----

EventLogFields EventLogInitial(const NodeConfig& copy, const std::string& root) {
    const NodeConfig s = SetupStart(copy, MonitorEventLog, root);
    EventLogFields f;
    f.server = s.ParamServer;
    f.logFile = s.Param[0];
    f.logon = LogonInitial(s);
    f.errorIfMissing = ByteFlag(s.ParamByteCodes, 1);
    for (size_t i = 0; i < f.types.size(); ++i)
        f.types[i] = ByteFlag(s.ParamByteCodes, 2 + i);
    f.source = s.Param[1];
    f.category = s.Param[2];
    f.eventId = s.Param[3];
    f.user = s.Param[4];
    f.matchDescription = ByteFlag(s.ParamByteCodes, 7);
    f.description = s.Param[5];
    return f;
}

Verdict CheckEventLog(const EventLogFields& f) {
    if (ServerName(f.server).empty()) return Refuse("Field required: Server");
    if (Trim(SingleLine(f.logFile)).empty()) return Refuse("Field required: LogFile");
    // The description is not trimmed, so blanks count as something to match.
    if (f.matchDescription && SingleLine(f.description).empty())
        return Refuse("String to be matched must be filled in");
    // At least one criterion is needed: a non-blank source, category, event id or user, or a
    // description match.
    const bool criterion = !Trim(f.source).empty() || !Trim(f.category).empty() ||
                           !Trim(f.eventId).empty() || !Trim(f.user).empty() || f.matchDescription;
    if (!criterion) return Refuse("Field fill in: one of the Event criteria fields");
    return {};
}

void ApplyEventLog(NodeConfig& copy, const EventLogFields& f) {
    SetType(copy, MonitorEventLog);
    copy.ParamServer = ServerName(f.server);
    copy.Param[0] = FieldValue(Trim(f.logFile));
    ApplyLogon(copy, f.logon);
    // Written whole: character 0 has no meaning and is always "0".
    std::string codes = "0";
    // The order must match EventLogInitial: errorIfMissing at 1, the types from 2, and
    // matchDescription last.
    codes += f.errorIfMissing ? '1' : '0';
    for (bool t : f.types)
        codes += t ? '1' : '0';
    codes += f.matchDescription ? '1' : '0';
    copy.ParamByteCodes = codes;
    copy.Param[1] = FieldValue(Trim(f.source));
    copy.Param[2] = FieldValue(Trim(f.category));
    copy.Param[3] = FieldValue(Trim(f.eventId));
    copy.Param[4] = FieldValue(Trim(f.user));
    copy.Param[5] = FieldValue(f.description);
}

} // namespace wdl::console
