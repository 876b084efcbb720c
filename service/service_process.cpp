/*
 * Runs the service from start-up to teardown and shares its thread objects with the stop control
 * under threadsLock_. Main checks the root, takes the root lock and prepares the folders, then
 * starts the report thread, the dispatcher and the check pools in that order, and waits.
 * RequestStop comes from the signal thread: it stops each thread and sets stopRequested_. Every
 * start step re-checks that flag under the lock, so a thread made after the request is stopped at
 * once or never started. A failed start ends through FailStart, a normal stop through
 * WaitForThreads and TearDown.
 */
#include "service/service_process.h"

#include "config/config_store.h"
#include "config/secrets.h"
#include "config/tree_file.h"
#include "platform/clock.h"
#include "service/event_records.h"
#include "service/root_check.h"
#include "service/root_lock.h"
#include "service/startup_checks.h"
#include "service/thread_park.h"

#include <vector>

namespace wdl {

namespace {

// Both conditions are needed: the thread must be gone and its state must read stopped.
bool Ended(const CThreadBase& t) {
    return !t.HasThread() && t.GetState() == kThreadStopped;
}

} // namespace

CServiceProcess::CServiceProcess(ThreadFactories factories) : factories_(std::move(factories)) {}

CServiceProcess::~CServiceProcess() = default;

int CServiceProcess::Main() {
    Clock& clock = Clock::get();
    status_.Report(kServiceStartPending, 0, 1);

    // Read before ProbeAccess, which creates a missing registry file, so the original reason still
    // reaches ExplainRootProblem.
    const std::string registryProblem = RegistryFileProblem();
    if (ProbeAccess(StoreUser::Service) != 0)
        return FailStart(kEventNoInstallation, ExplainRootProblem(registryProblem));
    store_ = OpenStore(StoreUser::Service);
    if (!store_) return FailStart(kEventNoInstallation, ExplainRootProblem(registryProblem));
    std::string why;
    // The lock is taken before any folder is made, so a second service on the same root fails
    // before it writes anything.
    rootLock_ = RootLock::Acquire(store_->root, why);
    if (!rootLock_) return FailStart(kEventNoInstallation, why);
    if (!PrepareRootFolders(store_->root, why) || !CheckTreeFile(store_->treeFile, why))
        return FailStart(kEventNoInstallation, why);
    // The default item was read before the folders existed.
    LoadDefaultNode(*store_);
    if (std::string raw = RawSocketProblem(); !raw.empty()) ReportEvent(kEventNoRawSocket, raw);
    // Console users (the group of server/cfg) must read the password key.
    RelaxSecretKey(store_->root);

    if (factories_.report) {
        std::unique_ptr<CThreadBase> report = factories_.report();
        // -1 covers a factory that returns no object, so that case fails the check below just like
        // a failed Start.
        int started = report ? report->Start() : -1;
        {
            std::lock_guard<std::mutex> g(threadsLock_);
            report_ = std::move(report);
            // A stop request that came before report_ was stored found nothing to stop; it is
            // passed on here under the lock RequestStop also holds.
            if (report_ && stopRequested_) report_->Stop();
        }
        if (started != 1) return FailStart(kEventNoReportThread, "it could not be started");
        // Start returning 1 is not enough: the thread must also reach running within
        // kReportWaitMs. For this failure the event is written before the stopped status.
        if (!StartReportThread(why)) return FailStart(kEventNoReportThread, why, true);
    }
    // Sockets need no start-up on this platform.

    if (factories_.dispatcher && !StopRequested()) {
        // The dispatcher receives the report thread and checks_, which is still empty here and is
        // filled by StartCheckThreads.
        std::unique_ptr<CThreadBase> dispatcher = factories_.dispatcher(report_.get(), checks_);
        std::lock_guard<std::mutex> g(threadsLock_);
        dispatcher_ = std::move(dispatcher);
    }
    clock.sleepMs(kDispatcherSettleMs);
    StartCheckThreads();
    {
        // Whether it started is not checked: a dispatcher that could not
        // start simply never hands out work.
        std::lock_guard<std::mutex> g(threadsLock_);
        // The check threads were started first, so the dispatcher starts with its workers already
        // there.
        if (dispatcher_ && !stopRequested_) dispatcher_->Start();
    }

    if (!StopRequested()) {
        status_.Report(kServiceStartPending, 0, 2);
        status_.Report(kServiceStartPending, 0, 3);
        status_.Report(kServiceRunning, 0, 0);
        ReportEvent(kEventStarted);
    }
    WaitForThreads();
    TearDown();
    return 0;
}

bool CServiceProcess::StartReportThread(std::string& why) {
    Clock& clock = Clock::get();
    uint64_t begin = clock.tickMs();
    for (;;) {
        if (StopRequested()) return true; // stopping anyway: nothing to report
        if (report_->GetState() == kThreadRunning) return true;
        // Unsigned tick arithmetic. With begin at 1000 and a poll every 200 ms, the loop breaks at
        // the first poll where the tick is 6000 or more, after about 25 polls.
        if (clock.tickMs() - begin >= kReportWaitMs) break;
        clock.sleepMs(kReportPollMs);
    }
    why = "it was not running after " + std::to_string(kReportWaitMs) + " ms";
    return false;
}

void CServiceProcess::StartCheckThreads() {
    {
        std::lock_guard<std::mutex> g(threadsLock_);
        checks_.clear();
    }
    for (const CheckPoolInfo& pool : kCheckPools) {
        const CheckThreadFactory& make = factories_.checks[size_t(pool.pool)];
        // A pool with no factory is skipped; otherwise indexes 0 to size-1 are made.
        for (int index = 0; make && index < pool.size; index++) {
            if (StopRequested()) return;
            std::unique_ptr<CThreadBase> check = make(dispatcher_.get(), index);
            if (!check) continue; // never becomes available; the service runs on
            std::lock_guard<std::mutex> g(threadsLock_);
            // Checked again under the lock, because RequestStop may run between the check above
            // and here; a thread started after the request would never be told to stop.
            if (stopRequested_) return;
            check->Start(); // not verified, as with the dispatcher
            checks_.push_back(std::move(check));
        }
        if (pool.pool == kPauseAfterPool) Clock::get().sleepMs(kPoolPauseMs);
    }
}

void CServiceProcess::RequestStop() {
    std::lock_guard<std::mutex> g(threadsLock_);
    // Only the first call reports stop pending and stops the threads.
    if (stopRequested_) return;
    status_.Report(kServiceStopPending, 0, 1);
    if (dispatcher_) dispatcher_->Stop();
    for (auto& check : checks_)
        if (check) check->Stop();
    if (report_) report_->Stop();
    stopRequested_ = true;
}

// Every poll period: done when every thread has ended; after a stop request,
// give up on the first poll more than kShutdownGiveUpMs after the poll that
// first saw the request (so about 12 s after the request at most).
void CServiceProcess::WaitForThreads() {
    Clock& clock = Clock::get();
    for (;;) {
        clock.sleepMs(kShutdownPollMs);
        if (AllThreadsEnded()) return;
        if (!StopRequested()) continue;
        uint64_t now = clock.tickMs();
        // 0 means the request has not been seen yet, so a tick of 0 is stored as 1. Example: the
        // request is first seen at 10000. The poll at 18000 gives 8000 and waits on; the poll at
        // 20000 gives 10000, which is over 9000, so the wait ends.
        if (stopRequestedAt_ == 0) {
            stopRequestedAt_ = now ? now : 1;
        } else if (now - stopRequestedAt_ > kShutdownGiveUpMs) {
            return;
        }
    }
}

bool CServiceProcess::AllThreadsEnded() {
    std::lock_guard<std::mutex> g(threadsLock_);
    bool any = false;
    auto ended = [&](const std::unique_ptr<CThreadBase>& t) {
        // An empty slot counts as ended and does not set any.
        if (!t) return true;
        any = true;
        return Ended(*t);
    };
    if (!ended(report_) || !ended(dispatcher_)) return false;
    for (auto& check : checks_)
        if (!ended(check)) return false;
    // A service without any thread (none registered) runs until it is told
    // to stop; with threads, their ending by themselves also ends it.
    return any || stopRequested_;
}

void CServiceProcess::TearDown() {
    ReportEvent(kEventShutdownWaitEnded);
    // The lock is taken again for each thread, so the stop control is not held out for the whole
    // teardown; the index is checked while the lock is held.
    for (size_t i = 0;; i++) {
        std::lock_guard<std::mutex> g(threadsLock_);
        if (i >= checks_.size()) break;
        DestroyThread(checks_[i]);
    }
    {
        std::lock_guard<std::mutex> g(threadsLock_);
        DestroyThread(dispatcher_);
        DestroyThread(report_);
    }
    // The store is closed and the root released only after every thread has been freed or parked.
    if (store_) CloseStore(std::move(store_));
    rootLock_.reset();
    status_.Report(kServiceStopped, 0, 0);
}

void CServiceProcess::DestroyThread(std::unique_ptr<CThreadBase>& thread) {
    if (!thread) return;
    // A thread that has not ended within kThreadEndWaitMs is handed to ParkThread with its object
    // rather than freed.
    if (thread->EndThread(kThreadEndWaitMs)) {
        thread.reset();
    } else {
        ParkThread(std::move(thread));
    }
}

void CServiceProcess::AbandonThreads() {
    std::lock_guard<std::mutex> g(threadsLock_);
    if (report_) ParkThread(std::move(report_));
    if (dispatcher_) ParkThread(std::move(dispatcher_));
    for (auto& check : checks_)
        if (check) ParkThread(std::move(check));
}

int CServiceProcess::FailStart(uint32_t eventId, const std::string& why, bool eventFirst) {
    // eventFirst decides whether the event record comes before or after the stopped status.
    if (eventFirst) ReportEvent(eventId, why);
    status_.Report(kServiceStopped, kServiceSpecificFailure, 0);
    if (!eventFirst) ReportEvent(eventId, why);
    // Started threads are parked, not waited for.
    AbandonThreads();
    if (store_) CloseStore(std::move(store_));
    rootLock_.reset();
    return 1;
}

} // namespace wdl
