// A worker thread with a message queue: requests are posted as integers and
// handled one at a time on the thread; with no message for the tick period
// the thread gets a tick. Posts are accepted from the moment Start returns.
// Stopping is a flag under the lock, a notify, then a join.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace wdl::tethra {

class CWorkerThread {
  public:
    CWorkerThread(std::string name, std::chrono::milliseconds tick);
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // False when the thread is already running.
    bool Start();
    bool Post(int message);
    void RequestStop();
    // Waits up to `timeout` for the thread to end; true when it has.
    bool WaitForEnd(std::chrono::milliseconds timeout);
    // Joins the ended thread (or waits for it, without limit). Derived
    // classes call this from their destructor, before their members go.
    void Join();
    bool IsRunning() const;

  protected:
    virtual void OnMessage(int message) = 0;
    virtual void OnTick() {}
    // Runs on the thread after the loop has ended.
    virtual void OnExit() {}
    // Called on the thread itself: the loop ends after the current message.
    void StopSelf();

  private:
    void Run();

    const std::string name_;
    const std::chrono::milliseconds tick_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<int> queue_;
    bool stop_ = false;
    bool running_ = false;
    std::thread thread_;
};

} // namespace wdl::tethra
