/*
 * Runs one background thread that takes integers off a queue under a single mutex, calling
 * OnMessage for each and OnTick when a full tick passes with nothing queued. Start launches Run,
 * and Post and RequestStop wake it through the shared condition variable. When Run ends it clears
 * running_ and notifies, which WaitForEnd watches for. Every hook runs with the lock released, so
 * a hook may call Post or StopSelf, which both lock mutex_, without deadlocking.
 */
#include "socket/worker_thread.h"

#include <pthread.h>

namespace wdl::tethra {

CWorkerThread::CWorkerThread(std::string name, std::chrono::milliseconds tick)
    : name_(std::move(name)), tick_(tick) {}

CWorkerThread::~CWorkerThread() {
    // The stop flag and notify must come first: otherwise Run keeps waiting and the Join below
    // blocks forever.
    RequestStop();
    Join();
}

bool CWorkerThread::Start() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_) return false;
    if (thread_.joinable()) {
        // The previous run has ended on its own; collect it first.
        lock.unlock();
        thread_.join();
        lock.lock();
    }
    stop_ = false;
    queue_.clear();
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool CWorkerThread::Post(int message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stop_) return false;
    queue_.push_back(message);
    cv_.notify_all();
    return true;
}

void CWorkerThread::RequestStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    cv_.notify_all();
}

void CWorkerThread::StopSelf() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
}

bool CWorkerThread::WaitForEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return !running_; });
}

void CWorkerThread::Join() {
    // The id check keeps a Join reached on the worker thread itself from joining its own thread,
    // which std::thread refuses.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CWorkerThread::IsRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void CWorkerThread::Run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (queue_.empty()) {
            // With the predicate, wait_for returns false only when the tick ran out with no stop
            // and an empty queue, so a post or stop never triggers OnTick.
            if (!cv_.wait_for(lock, tick_, [this] { return stop_ || !queue_.empty(); })) {
                lock.unlock();
                OnTick();
                lock.lock();
            }
            continue;
        }
        int message = queue_.front();
        queue_.pop_front();
        lock.unlock();
        OnMessage(message);
        lock.lock();
    }
    lock.unlock();
    OnExit();
    lock.lock();
    running_ = false;
    cv_.notify_all();
}

} // namespace wdl::tethra
