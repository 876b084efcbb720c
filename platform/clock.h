// The one source of time for the system. Production code asks Clock::get();
// tests install a MockClock (tests/support/mock_clock.h) to move time by hand.
#pragma once

#include <cstdint>

namespace wdl {

class Clock {
  public:
    virtual ~Clock() = default;
    // Wall-clock seconds since 1970 (64-bit in memory; files keep decimals).
    virtual int64_t now() const = 0;
    // Milliseconds from an arbitrary start, never going backwards; the
    // counterpart of a tick count, used for timeouts and round trips.
    virtual uint64_t tickMs() const = 0;
    // Sleeps the calling thread; a mock clock may advance instead.
    virtual void sleepMs(uint32_t ms) const = 0;

    // The clock in force. Never null: the system clock unless a test set one.
    static Clock& get();
    // Installs a clock (nullptr restores the system clock). Tests only.
    static void set(Clock* clock);
};

class SystemClock : public Clock {
  public:
    int64_t now() const override;
    uint64_t tickMs() const override;
    void sleepMs(uint32_t ms) const override;
};

} // namespace wdl
