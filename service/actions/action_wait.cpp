/*
 * Lets a thread install a StopSignal that its ActionWait calls block on, so a Raise from another
 * thread ends those waits early. A thread with none installed just sleeps. One mutex guards the
 * raised flag for Raise, Raised and Wait.
 */
#include "service/actions/action_wait.h"

#include <chrono>
#include <thread>

namespace wdl {

namespace {
// Being thread_local, each thread sees only the signal it installed itself. Only the pointer is
// kept, so the signal must outlive its installation.
thread_local const StopSignal* threadSignal = nullptr;
} // namespace

void StopSignal::Raise() {
    {
        std::lock_guard<std::mutex> g(m_);
        raised_ = true;
    }
    // The notify comes after the lock is released, so woken waiters can take the mutex at once.
    cv_.notify_all();
}

bool StopSignal::Raised() const {
    std::lock_guard<std::mutex> g(m_);
    return raised_;
}

bool StopSignal::Wait(uint32_t ms) const {
    std::unique_lock<std::mutex> l(m_);
    // The predicate makes an already raised signal return at once and absorbs spurious wakeups.
    // wait_for reports true when raised, and that is inverted here.
    return !cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return raised_; });
}

void SetThreadStopSignal(const StopSignal* signal) {
    threadSignal = signal;
}

bool ActionWait(uint32_t ms) {
    if (threadSignal) return threadSignal->Wait(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

bool ActionStopping() {
    return threadSignal && threadSignal->Raised();
}

} // namespace wdl
