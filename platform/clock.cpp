/*
 * Holds the installed clock in an atomic pointer with a static SystemClock as fallback;
 * SystemClock reads system_clock for wall seconds and steady_clock for ticks.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace wdl {

namespace {
SystemClock systemClock;
std::atomic<Clock*> current{nullptr};
} // namespace

Clock& Clock::get() {
    // Acquire pairs with the release store in set, so a clock installed on one thread is seen
    // fully built on another.
    Clock* c = current.load(std::memory_order_acquire);
    return c ? *c : systemClock;
}

void Clock::set(Clock* clock) { current.store(clock, std::memory_order_release); }

int64_t SystemClock::now() const {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

uint64_t SystemClock::tickMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleepMs(uint32_t ms) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace wdl
