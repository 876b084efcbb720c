// A door a thread can be held at until the test opens it. Held by
// shared_ptr, so that a handler that outlives its object still owns what it
// waits on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wdl::test {

struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool reached = false;
    void Open() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> l(m);
        reached = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    bool WaitReached(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, timeout, [&] { return reached; });
    }
};

} // namespace wdl::test
