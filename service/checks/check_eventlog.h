// Event Log (type 90): is there an event that matches the item's criteria.
// The journal stands for the event log: this computer's own journal, a
// journal file or directory named by a log name that is a path, or for
// another computer the entries that systemd-journal-remote collected from it
// (registry value RemoteJournals under ...\Wardline\EventLog).
//
// A journal holds far more entries than an event log, so the read is
// narrowed by journal matches where no matching entry can be lost (the
// computer, and the spellings of the source that occur). The halt test
// every 5th entry and the pause every 10th count the entries actually read.
#pragma once

#include "config/config_node.h"
#include "platform/journal_reader.h"
#include "service/checks/win32_env.h"

#include <string>

namespace wdl {

inline constexpr const char* kEventLogOpenFailedText = "Unable to open LogFile";
inline constexpr const char* kEventFoundText = "Event was found";
inline constexpr const char* kEventNotFoundText = "Event was not found";
inline constexpr const char* kEventLogKey = "Software\\Orvanta\\Wardline\\EventLog";
inline constexpr const char* kRemoteJournalsValue = "RemoteJournals";
inline constexpr const char* kDefaultRemoteJournals = "/var/log/journal/remote";
inline constexpr int kEventHaltEvery = 5;
inline constexpr int kEventPauseEvery = 10;
inline constexpr uint32_t kEventPauseMs = 100;

// Does the event meet every criterion of the record (Param2..Param6 and the
// type and description flags of ParamByteCodes).
bool EventMatches(const ConfigNode& record, const journal::JournalEvent& event);

// The computer whose log is read: the part of ParamServer after its last
// backslash.
std::string EventLogTarget(const std::string& server);

// Runs the check. False when the thread was told to halt during the read:
// no outcome is written then.
bool CheckEventLog(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome);

} // namespace wdl
