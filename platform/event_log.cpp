/*
 * Maps an event identifier to a type and a syslog priority, puts the hexadecimal identifier in
 * front of the text, and routes records through an atomically held writer that falls back to a
 * static syslog writer.
 */
#include "platform/event_log.h"

#include "platform/system_log.h"

#include <syslog.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace wdl {

namespace {
SyslogEventLog systemEventLog;
std::atomic<EventLog*> current{nullptr};
} // namespace

EventType EventTypeOf(uint32_t eventId) {
    // Only the top two bits count: 0xC0000005 >> 30 is 3 (error), 0x80000000 >> 30 is 2 (warning),
    // 0x40000000 >> 30 is 1 (information).
    switch (eventId >> 30) {
    case 3:
        return EventType::Error;
    case 2:
        return EventType::Warning;
    default:
        return EventType::Information;
    }
}

int SyslogPriorityOf(EventType type) {
    switch (type) {
    case EventType::Error:
        return LOG_ERR;
    case EventType::Warning:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

std::string FormatEventRecord(uint32_t eventId, const std::string& text) {
    char head[32];
    // "Event 0x", at most eight hex digits of a 32-bit value and ": " take 18 characters, so 32
    // always holds the head.
    snprintf(head, sizeof head, "Event 0x%08X: ", unsigned(eventId));
    return head + text;
}

EventLog& EventLog::get() {
    EventLog* log = current.load(std::memory_order_acquire);
    return log ? *log : systemEventLog;
}

void EventLog::set(EventLog* log) {
    current.store(log, std::memory_order_release);
}

int SyslogEventLog::Write(uint32_t eventId, const std::string& text) {
    // The caller's errno survives the record, as the caller may still report it.
    int saved = errno;
    SystemLogWrite(SyslogPriorityOf(EventTypeOf(eventId)), FormatEventRecord(eventId, text));
    errno = saved;
    return 0; // syslog reports no failure
}

} // namespace wdl
