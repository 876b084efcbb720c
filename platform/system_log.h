// The system log (syslog) of this process. Under systemd it ends up in the
// journal; from a shell the lines are also copied to standard error so that
// whoever started the program sees them.
#pragma once

#include <string>

namespace wdl {

// Opens the log under `ident` (kept for the life of the process). With
// `echoToStderr` every line is also written to standard error; without it the
// copy is made only when standard error is not already the journal.
void OpenSystemLog(const std::string& ident, bool echoToStderr);
// One line at a syslog priority (LOG_ERR, LOG_WARNING, LOG_INFO, ...).
void SystemLogWrite(int priority, const std::string& text);

// Where SystemLogWrite sends its lines. Tests install one to read what the
// service logs; nullptr restores the system log.
class SystemLogSink {
  public:
    virtual ~SystemLogSink() = default;
    virtual void Write(int priority, const std::string& text) = 0;
};
void SetSystemLogSink(SystemLogSink* sink);

} // namespace wdl
