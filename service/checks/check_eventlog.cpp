/*
 * Runs the event log check against a systemd journal. CheckEventLog opens a reader on a path log
 * name, on this computer's journal, or on the remote journals directory named in the registry. It
 * narrows the reader by target computer and source, then reads entries until EventMatches accepts
 * one. Position 1 of ParamByteCodes decides whether finding the event is success or error. During
 * the read the thread tests for a halt and pauses at fixed intervals.
 */
#include "service/checks/check_eventlog.h"

#include "config/monitor_types.h"
#include "platform/clock.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace wdl {

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return s;
}

// Param4 as the check reads it: leading decimal digits, else 0.
unsigned long EventIdParam(const std::string& text) {
    // For example, "42abc" reads as 42, and text without leading digits reads as 0, which
    // EventMatches treats as no event-id criterion.
    return std::strtoul(text.c_str(), nullptr, 10);
}

std::string RemoteJournalsDirectory() {
    std::string dir;
    if (auto key = reg::RegKey::Open(reg::kLocalMachine, kEventLogKey, false))
        if (key->GetString(kRemoteJournalsValue, dir) && !dir.empty()) return dir;
    return kDefaultRemoteJournals;
}

struct TypeFlag {
    int type;
    size_t flag;
};
// Each journal event type is paired with the ParamByteCodes position that must be '1' for events
// of that type to count.
const TypeFlag kTypeFlags[] = {
    {journal::kTypeInformation, 2},  {journal::kTypeWarning, 3},      {journal::kTypeError, 4},
    {journal::kTypeAuditSuccess, 5}, {journal::kTypeAuditFailure, 6},
};

} // namespace

std::string EventLogTarget(const std::string& server) {
    size_t slash = server.rfind('\\');
    // For example, "\\host" gives "host"; text without a backslash is returned unchanged.
    return slash == std::string::npos ? server : server.substr(slash + 1);
}

bool EventMatches(const ConfigNode& r, const journal::JournalEvent& e) {
    const auto& p = r.Param;
    // Each criterion is skipped when its parameter is empty, or zero for the event id. An event
    // lacking a category fails a set category criterion.
    if (!p[1].empty() && !SameNoCase(p[1], e.source)) return false;
    if (!p[2].empty() && (!e.category || !SameNoCase(p[2], *e.category))) return false;
    const unsigned long id = EventIdParam(p[3]);
    if (id != 0 && id != e.eventId) return false;
    if (!p[4].empty() && !SameNoCase(p[4], e.user)) return false;
    for (const auto& tf : kTypeFlags)
        if (e.eventType == tf.type && ByteCode(r.ParamByteCodes, tf.flag) != '1') return false;
    if (ByteCode(r.ParamByteCodes, 7) == '1') {
        // With the description flag on, an empty Param6 or an event without a description matches
        // nothing.
        if (!e.description || p[5].empty()) return false;
        if (Upper(*e.description).find(Upper(p[5])) == std::string::npos) return false;
    }
    return true;
}

bool CheckEventLog(const ConfigNode& record, Win32Env& env, CheckOutcome& outcome) {
    const std::string target = EventLogTarget(record.ParamServer);
    const bool local = IsLocalServer(target);
    const std::string& logName = record.Param[0];

    std::unique_ptr<journal::JournalReader> reader;
    int error = 0;
    // A log name starting with '/' is opened as a path even when the target is another computer.
    if (!logName.empty() && logName[0] == '/')
        reader = journal::JournalReader::OpenPath(logName, &error);
    else if (local)
        reader = journal::JournalReader::OpenLocal(&error);
    else
        reader = journal::JournalReader::OpenPath(RemoteJournalsDirectory(), &error);
    // Usage 0 is a journal nobody may read as well as an empty one: neither
    // may pass as a log without the event.
    if (!reader || reader->Usage() == 0 ||
        !reader->Narrow(local ? std::string() : target, record.Param[1])) {
        outcome.code = StatusUnknown;
        outcome.text = kEventLogOpenFailedText;
        return true;
    }

    // Any value other than '0' makes the absence of the event the error.
    const bool missingIsError = ByteCode(record.ParamByteCodes, 1) != '0';
    journal::JournalEvent event;
    for (long n = 1; reader->Next(event); ++n) {
        // Counting from 1 puts the first halt test on the 5th entry read. The early return leaves
        // outcome unwritten.
        if (n % kEventHaltEvery == 0 && env.halted()) return false;
        if (n % kEventPauseEvery == 0) Clock::get().sleepMs(kEventPauseMs);
        if (!EventMatches(record, event)) continue;
        outcome.code = missingIsError ? StatusSuccess : StatusError;
        outcome.text = kEventFoundText;
        return true;
    }
    outcome.code = missingIsError ? StatusError : StatusSuccess;
    outcome.text = kEventNotFoundText;
    return true;
}

} // namespace wdl
