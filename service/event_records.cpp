/*
 * Maps each event identifier to its fixed text and writes records through the platform event log,
 * with the caller's detail appended after a colon. An identifier missing from the switch gives an
 * empty text. ReportEvent then writes just ": detail", or an empty record when there is no detail.
 */
#include "service/event_records.h"

#include "platform/event_log.h"

namespace wdl {

const char* EventText(uint32_t eventId) {
    switch (eventId) {
    case kEventNoControlHandler:
        return "The stop control of the service could not be set up";
    case kEventNoInstallation:
        return "The installation root is unknown or cannot be written, or the configuration "
               "store could not be opened";
    case kEventNoSockets:
        return "Networking could not be started";
    case kEventNoReportThread:
        // The 5 seconds is fixed wording only; nothing in this file waits or times anything.
        return "The report thread could not be created or was not running within 5 seconds";
    case kEventStarted:
        return "The service has started all its threads and is running";
    case kEventShutdownWaitEnded:
        return "The service has finished waiting for its threads and is shutting down";
    case kEventReloadRequested:
        return "The item tree is read again on request";
    case kEventOutputTrouble:
        return "An output file cannot be written; monitoring goes on";
    case kEventNoRawSocket:
        return "Ping items cannot be checked without a raw ICMP socket";
    case kEventNoItemSection:
        return "The item tree file holds no item section";
    case kEventItemsLeftOut:
        // The count repeats kMaxPassItems from the dispatcher, so a change to that limit needs
        // this text changed too.
        return "Items past the first 2047 are left out of scheduling";
    default:
        return "";
    }
}

int ReportEvent(uint32_t eventId, const std::string& detail) {
    std::string text = EventText(eventId);
    if (!detail.empty()) text += ": " + detail;
    // The writer's return value is passed straight through; the dispatcher and the sinks ignore
    // it.
    return EventLog::get().Write(eventId, text);
}

} // namespace wdl
