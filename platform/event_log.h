// The event records of a service, written to the system log. The type of a
// record follows from the two top bits of its identifier (both set: error,
// only the top bit: warning, otherwise information), the syslog priority
// from the type, and the identifier is written in hexadecimal at the start of
// the message ("Event 0xC0000005: ..."), since syslog has no field for it.
// Tests replace the writer with EventLog::set.
#pragma once

#include <cstdint>
#include <string>

namespace wdl {

enum class EventType { Error, Warning, Information };

EventType EventTypeOf(uint32_t eventId);
int SyslogPriorityOf(EventType type);
// "Event 0xC0000005: <text>".
std::string FormatEventRecord(uint32_t eventId, const std::string& text);

class EventLog {
  public:
    virtual ~EventLog() = default;
    // Writes one record; 0 on success, otherwise an errno value.
    virtual int Write(uint32_t eventId, const std::string& text) = 0;

    // The writer in force: the system log unless a test set another.
    static EventLog& get();
    static void set(EventLog* log); // nullptr restores the system log
};

class SyslogEventLog : public EventLog {
  public:
    int Write(uint32_t eventId, const std::string& text) override;
};

} // namespace wdl
