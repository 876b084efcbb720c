// The six event records of the service and their texts.
#pragma once

#include <cstdint>
#include <string>

namespace wdl {

inline constexpr const char* kServiceName = "WdlSrvc"; // service name and log ident

inline constexpr uint32_t kEventNoControlHandler = 0xC0000004;  // stop control not set up
inline constexpr uint32_t kEventNoInstallation = 0xC0000005;    // root unknown/unwritable, no store
inline constexpr uint32_t kEventNoSockets = 0xC0000006;         // networking could not start
inline constexpr uint32_t kEventNoReportThread = 0xC0000007;    // report thread missing or late
inline constexpr uint32_t kEventStarted = 0x40000001;           // all threads up, running
inline constexpr uint32_t kEventShutdownWaitEnded = 0x40000002; // teardown follows

// The fixed text of a record ("" for an unknown identifier).
const char* EventText(uint32_t eventId);
// Writes a record: the fixed text, then ": " and `detail` when there is one.
// Returns what the event-log writer returned.
int ReportEvent(uint32_t eventId, const std::string& detail = "");

} // namespace wdl
