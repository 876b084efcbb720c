// The service's main routine and its stop control: verify the installation
// root, start the worker threads in their order, report the state, wait for
// the threads after a stop request and tear everything down in order.
#pragma once

#include "service/status_reporter.h"
#include "service/thread_registry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace wdl {

struct ConfigStore;
class RootLock;

inline constexpr uint32_t kReportPollMs = 200;         // start-up: report thread running?
inline constexpr uint32_t kReportWaitMs = 5000;        // ... for at most this long
inline constexpr uint32_t kDispatcherSettleMs = 1000;  // after creating the dispatcher
inline constexpr uint32_t kShutdownPollMs = 2000;      // the wait loop's period
inline constexpr uint32_t kShutdownGiveUpMs = 9000;    // after the poll that saw the stop
inline constexpr uint32_t kServiceSpecificFailure = 1; // exit code of a failed start

class CServiceProcess {
  public:
    explicit CServiceProcess(ThreadFactories factories);
    ~CServiceProcess();
    CServiceProcess(const CServiceProcess&) = delete;
    CServiceProcess& operator=(const CServiceProcess&) = delete;

    // The main routine. Returns the process exit code: 0 after a normal
    // stop, 1 when start-up failed.
    int Main();
    // The stop control (SIGTERM, SIGINT), from any thread: report stop
    // pending, ask every thread to stop, note the request. Later calls do
    // nothing.
    void RequestStop();
    bool StopRequested() const { return stopRequested_.load(); }
    const StatusReporter& Status() const { return status_; }

  private:
    int FailStart(uint32_t eventId, const std::string& why, bool eventFirst = false);
    bool StartReportThread(std::string& why);
    void StartCheckThreads();
    void WaitForThreads();
    bool AllThreadsEnded();
    void TearDown();
    // Ends a worker (up to the end wait) and frees its object; a worker that
    // does not end is left running in an object that is never freed.
    static void DestroyThread(std::unique_ptr<CThreadBase>& thread);
    // Start-up failed: threads already started end with the process.
    void AbandonThreads();

    ThreadFactories factories_;
    StatusReporter status_;
    std::atomic<bool> stopRequested_{false};
    uint64_t stopRequestedAt_ = 0; // tick of the poll that first saw the request
    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<RootLock> rootLock_;

    // The thread objects, shared with the stop control.
    std::mutex threadsLock_;
    std::unique_ptr<CThreadBase> report_;
    std::unique_ptr<CThreadBase> dispatcher_;
    CheckTable checks_;
};

} // namespace wdl
