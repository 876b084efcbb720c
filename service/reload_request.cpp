/*
 * One process-wide atomic flag; exchange reads and clears it in one step, so two takers never both
 * see a request.
 */
#include "service/reload_request.h"

#include <atomic>

namespace wdl {

namespace {
std::atomic<bool> requested{false};
} // namespace

void RequestTreeReload() {
    requested.store(true);
}

bool TakeTreeReloadRequest() {
    return requested.exchange(false);
}

} // namespace wdl
