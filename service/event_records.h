// The event records of the service and their texts: the six of start-up
// and shutdown, and the warnings about what the service cannot do while it
// keeps monitoring.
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
inline constexpr uint32_t kEventReloadRequested = 0x40000003;   // SIGHUP: tree read again
inline constexpr uint32_t kEventOutputTrouble = 0x80000008;     // a sink cannot write its file
inline constexpr uint32_t kEventNoRawSocket = 0x80000009;       // pings lack CAP_NET_RAW
inline constexpr uint32_t kEventNoItemSection = 0x8000000A;     // tree file without items
inline constexpr uint32_t kEventItemsLeftOut = 0x8000000B;      // more items than the table

// The fixed text of a record ("" for an unknown identifier).
const char* EventText(uint32_t eventId);
// Writes a record: the fixed text, then ": " and `detail` when there is one.
// Returns what the event-log writer returned.
int ReportEvent(uint32_t eventId, const std::string& detail = "");

} // namespace wdl
