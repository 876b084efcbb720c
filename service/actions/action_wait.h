// Waits inside an action (a modem's answer, a service that is stopping, a
// pause between attempts) go through here, so that a stop of the service
// ends them within a second instead of the minutes some take. On the action
// thread they end as soon as that thread is told to stop; anywhere else they
// are plain waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace wdl {

// Raised once, when the owner stops; every wait on it ends then.
class StopSignal {
  public:
    void Raise();
    bool Raised() const;
    // True after the whole wait, false as soon as the signal is raised.
    bool Wait(uint32_t ms) const;

  private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool raised_ = false;
};

// The signal the calling thread's waits end on (the action thread installs
// its own); null restores plain waits.
void SetThreadStopSignal(const StopSignal* signal);

// Waits `ms` milliseconds; false when the wait ended early because the
// action thread is stopping (the action then gives up what it was doing).
bool ActionWait(uint32_t ms);
// True once the action thread has been told to stop.
bool ActionStopping();

} // namespace wdl
