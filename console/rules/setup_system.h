// The setup dialogs of the checks that read a computer's own state: Disk
// Space, Service, File Existence and Event Log. Each has the fields it
// shows, what it starts from, the checks of OK in their order, and what OK
// writes into the working copy (keys a dialog does not show keep their
// values).
#pragma once

#include "console/rules/setup_common.h"

#include <array>

namespace wdl::console {

// "&Log on with same account..." / "&This account:".
struct LogonFields {
    bool thisAccount = false;
    std::string login;
    std::string password;
};
LogonFields LogonInitial(const NodeConfig& start);
void ApplyLogon(NodeConfig& copy, const LogonFields& f);

struct DiskFields {
    std::string server;
    char drive = 'C';
    bool usedLimit = false; // "&Used space limit:" instead of free space
    std::string space;      // MB
    LogonFields logon;
};
DiskFields DiskInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckDisk(const DiskFields& f);
void ApplyDisk(NodeConfig& copy, const DiskFields& f);

struct ServiceFields {
    std::string computer;
    std::string service; // unit names, several joined by ";"
    LogonFields logon;
};
ServiceFields ServiceInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckService(const ServiceFields& f);
void ApplyService(NodeConfig& copy, const ServiceFields& f);

struct FileFields {
    std::string path;
    bool mustContain = false;
    std::string match;
    LogonFields logon;
};
FileFields FileInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckFile(const FileFields& f); // its messages carry no icon
void ApplyFile(NodeConfig& copy, const FileFields& f);

struct EventLogFields {
    std::string server;
    std::string logFile;
    LogonFields logon;
    bool errorIfMissing = false;
    // Information, Warning, Error, Success Audit, Failure Audit.
    std::array<bool, 5> types{true, true, true, true, true};
    std::string source, category, eventId, user;
    bool matchDescription = false;
    std::string description;
};
EventLogFields EventLogInitial(const NodeConfig& copy, const std::string& root);
Verdict CheckEventLog(const EventLogFields& f);
void ApplyEventLog(NodeConfig& copy, const EventLogFields& f);

} // namespace wdl::console
