/*
 * Holds thread objects passed here in a process-wide list that is never freed, so each object
 * lives until the process ends.
 */
#include "service/thread_park.h"

#include <mutex>
#include <vector>

namespace wdl {

namespace {
std::mutex parkedLock;
std::vector<CThreadBase*>* parked = nullptr;
} // namespace

void ParkThread(std::unique_ptr<CThreadBase> thread) {
    if (!thread) return;
    std::lock_guard<std::mutex> g(parkedLock);
    if (!parked) parked = new std::vector<CThreadBase*>;
    parked->push_back(thread.release());
}

} // namespace wdl
