// A clock the test moves by hand. Install with ScopedClock so a failing test
// cannot leave it behind for the next one.
#pragma once

#include "platform/clock.h"

#include <atomic>

namespace wdl::test {

class MockClock : public Clock {
  public:
    explicit MockClock(int64_t now = 1700000000, uint64_t tick = 1000000)
        : now_(now), tick_(tick) {}
    int64_t now() const override { return now_.load(); }
    uint64_t tickMs() const override { return tick_.load(); }
    // Sleeping moves time forward instead of waiting.
    void sleepMs(uint32_t ms) const override { advanceMs(ms); }

    void setNow(int64_t t) { now_ = t; }
    void advance(int64_t seconds) const {
        now_ += seconds;
        tick_ += uint64_t(seconds) * 1000;
    }
    void advanceMs(uint64_t ms) const {
        tick_ += ms;
        now_ += int64_t(ms / 1000);
    }

  private:
    mutable std::atomic<int64_t> now_;
    mutable std::atomic<uint64_t> tick_;
};

class ScopedClock {
  public:
    explicit ScopedClock(Clock& c) { Clock::set(&c); }
    ~ScopedClock() { Clock::set(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace wdl::test
