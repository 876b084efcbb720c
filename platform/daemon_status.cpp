/*
 * Holds the installed notifier in an atomic pointer that falls back to a static SdStatusNotifier,
 * which hands the fields to sd_notify.
 */
#include "platform/daemon_status.h"

#include <systemd/sd-daemon.h>

#include <atomic>
#include <cstdlib>

namespace wdl {

namespace {
SdStatusNotifier systemNotifier;
std::atomic<StatusNotifier*> current{nullptr};
} // namespace

StatusNotifier& StatusNotifier::get() {
    StatusNotifier* n = current.load(std::memory_order_acquire);
    return n ? *n : systemNotifier;
}

void StatusNotifier::set(StatusNotifier* notifier) {
    current.store(notifier, std::memory_order_release);
}

int SdStatusNotifier::Notify(const std::string& fields) {
    const char* socket = getenv("NOTIFY_SOCKET");
    // With NOTIFY_SOCKET unset or empty no manager listens, so the report counts as sent.
    if (!socket || !*socket) return 0;
    return sd_notify(0, fields.c_str()) < 0 ? -1 : 0;
}

} // namespace wdl
