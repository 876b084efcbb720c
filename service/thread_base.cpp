#include "service/thread_base.h"

#include "platform/clock.h"

#include <pthread.h>

#include <chrono>
#include <map>
#include <system_error>

namespace wdl {

uint32_t RegisterThreadMessage(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, uint32_t> ids;
    std::lock_guard<std::mutex> g(lock);
    auto it = ids.find(name);
    if (it != ids.end()) return it->second;
    uint32_t id = 0xC000 + uint32_t(ids.size());
    ids.emplace(name, id);
    return id;
}

CThreadBase::CThreadBase(const std::string& name, uint32_t interval)
    : name_(name.substr(0, kThreadNameMax)), interval_(interval),
      messageId_(RegisterThreadMessage("WM_" + name_)), shared_(std::make_shared<Shared>()) {}

CThreadBase::~CThreadBase() {
    EndThread(kThreadEndWaitMs);
}

// ---- the worker -----------------------------------------------------------

void CThreadBase::StartRoutine(CThreadBase* self, std::shared_ptr<Shared> shared,
                               uint32_t interval) {
    // The kernel keeps 15 characters of a thread name; enough to tell the
    // pools apart in a debugger or in top.
    std::string shortName = self->name_.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
    try {
        self->Run(interval);
    } catch (...) {
        // A body that throws ends its own thread, never the process.
    }
    Finish(*shared);
}

int CThreadBase::Run(uint32_t interval) {
    // The loop works on its own reference to the shared part: once the
    // object has been abandoned it may be gone, and the loop must not need it
    // to finish.
    std::shared_ptr<Shared> shared = shared_;
    Clock::get().sleepMs(kThreadStartDelayMs);
    if (Abandoned(*shared)) return 0;
    SetState(kThreadRunning);
    OnStart();
    for (;;) {
        // An abandoned loop calls no handler any more: its object may be gone.
        if (Abandoned(*shared)) return 0;
        Message msg;
        if (TakeMessage(*shared, msg)) {
            if (msg.command == kCmdQuit) break;
            Dispatch(*shared, msg);
        } else if (!WaitForInput(*shared, interval) && StateOf(*shared) != kThreadPaused &&
                   !Abandoned(*shared)) {
            try {
                OnTick();
            } catch (...) {
                // A tick that throws loses this tick only.
            }
        }
    }
    OnStop();
    return 0;
}

void CThreadBase::Dispatch(Shared& shared, Message& msg) {
    switch (msg.command) {
    case kCmdPause: {
        std::lock_guard<std::mutex> g(shared.lock);
        shared.state = kThreadPaused;
        return;
    }
    case kCmdResume: {
        std::lock_guard<std::mutex> g(shared.lock);
        shared.state = kThreadRunning;
        return;
    }
    default:
        break;
    }
    // Work that arrives while paused is dropped; its record is freed with msg.
    if (StateOf(shared) == kThreadPaused) return;
    try {
        switch (msg.command) {
        case kCmdWork:
            OnWork(std::move(msg.item));
            break;
        case kCmdWork2:
            OnWork2(std::move(msg.item));
            break;
        case kCmdWork3:
            OnWork3(std::move(msg.item));
            break;
        default:
            break; // unknown commands are ignored
        }
    } catch (...) {
        // A handler that throws loses its item, never the thread.
    }
}

bool CThreadBase::TakeMessage(Shared& shared, Message& msg) {
    std::lock_guard<std::mutex> g(shared.queueLock);
    if (shared.queue.empty()) return false;
    msg = std::move(shared.queue.front());
    shared.queue.pop_front();
    return true;
}

bool CThreadBase::WaitForInput(Shared& shared, uint32_t intervalMs) {
    std::unique_lock<std::mutex> l(shared.queueLock);
    // A deadline rather than a plain timeout: a spurious wake-up must neither
    // tick early nor restart the interval.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
    return shared.queueCv.wait_until(l, deadline, [&] { return !shared.queue.empty(); });
}

void CThreadBase::Finish(Shared& shared) {
    std::deque<Message> dropped;
    {
        std::lock_guard<std::mutex> g(shared.queueLock);
        shared.accepting = false;
        dropped.swap(shared.queue); // what was queued behind the quit is never handled
    }
    dropped.clear();
    std::lock_guard<std::mutex> g(shared.lock);
    shared.state = kThreadStopped;
    shared.ended = true;
    shared.endedCv.notify_all();
}

int32_t CThreadBase::StateOf(const Shared& shared) {
    std::lock_guard<std::mutex> g(shared.lock);
    return shared.state;
}

bool CThreadBase::Abandoned(const Shared& shared) {
    std::lock_guard<std::mutex> g(shared.lock);
    return shared.abandoned;
}

// ---- default handlers -------------------------------------------------------

int CThreadBase::OnTick() {
    return 1;
}
int CThreadBase::OnWork(std::unique_ptr<ConfigNode>) {
    return 1;
}
int CThreadBase::OnWork2(std::unique_ptr<ConfigNode>) {
    return 1;
}
int CThreadBase::OnWork3(std::unique_ptr<ConfigNode>) {
    return 1;
}

int CThreadBase::OnStart() {
    SetInitialised(true);
    return 1;
}

int CThreadBase::OnStop() {
    SetInitialised(false);
    return 1;
}

// ---- control from other threads -------------------------------------------

int CThreadBase::Start() {
    std::lock_guard<std::mutex> tl(threadLock_);
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        // A thread between Start and its first state change is still "stopped"
        // by its state, but it is there: starting again would make a second one.
        if (shared_->state != kThreadStopped || !shared_->ended) return 0;
        shared_->ended = false;
    }
    if (thread_.joinable()) thread_.join(); // the previous loop has already ended
    {
        std::lock_guard<std::mutex> g(shared_->queueLock);
        shared_->queue.clear();
        shared_->accepting = true;
    }
    try {
        thread_ = std::thread(StartRoutine, this, shared_, interval_);
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> g(shared_->queueLock);
            shared_->accepting = false;
        }
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->ended = true;
        return -1;
    }
    return 1;
}

bool CThreadBase::EndThread(uint32_t timeoutMs) {
    std::lock_guard<std::mutex> tl(threadLock_);
    if (!thread_.joinable()) return true;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Ended from one of its own handlers: it cannot wait for itself.
        std::lock_guard<std::mutex> g(shared_->lock);
        shared_->abandoned = true;
        thread_.detach();
        return false;
    }
    std::unique_lock<std::mutex> l(shared_->lock);
    bool ended = shared_->endedCv.wait_for(l, std::chrono::milliseconds(timeoutMs),
                                           [&] { return shared_->ended; });
    if (ended) {
        l.unlock();
        thread_.join();
        return true;
    }
    // Linux cannot stop one thread safely. The worker is left to run; the
    // loop stops using this object as soon as its current handler returns.
    shared_->abandoned = true;
    l.unlock();
    thread_.detach();
    return false;
}

bool CThreadBase::HasThread() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return !shared_->ended;
}

int CThreadBase::Post(uint32_t command, std::unique_ptr<ConfigNode> item) {
    std::lock_guard<std::mutex> g(shared_->queueLock);
    if (!shared_->accepting) return -1;
    shared_->queue.push_back(Message{messageId_, command, std::move(item)});
    shared_->queueCv.notify_one();
    return 1;
}

int CThreadBase::Stop() {
    if (Post(kCmdQuit) < 0) return -1;
    SetHalt(true);
    return 1;
}

int CThreadBase::Pause() {
    if (Post(kCmdPause) < 0) return -1;
    SetHalt(true);
    return 1;
}

int CThreadBase::Resume() {
    if (Post(kCmdResume) < 0) return -1;
    SetHalt(false);
    return 1;
}

int CThreadBase::PostWork(std::unique_ptr<ConfigNode> item) {
    return Post(kCmdWork, std::move(item));
}
int CThreadBase::PostWorkCopy(const ConfigNode& item) {
    return PostWork(std::make_unique<ConfigNode>(item));
}
int CThreadBase::PostWork2(std::unique_ptr<ConfigNode> item) {
    return Post(kCmdWork2, std::move(item));
}
int CThreadBase::PostWork3(std::unique_ptr<ConfigNode> item) {
    return Post(kCmdWork3, std::move(item));
}

// ---- flags --------------------------------------------------------------------

int32_t CThreadBase::GetState() const {
    return StateOf(*shared_);
}

void CThreadBase::SetState(int32_t state) {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->state = state;
}

bool CThreadBase::IsHalted() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->halt != 0;
}

void CThreadBase::SetHalt(bool on) {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->halt = on ? 1 : 0;
}

bool CThreadBase::IsInitialised() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->initialised != 0;
}

void CThreadBase::SetInitialised(bool on) {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->initialised = on ? 1 : 0;
}

bool CThreadBase::Reserve() {
    std::lock_guard<std::mutex> g(shared_->lock);
    if (shared_->reserved) return false;
    shared_->reserved = 1;
    return true;
}

void CThreadBase::ClearReserved() {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->reserved = 0;
}

bool CThreadBase::IsReserved() const {
    std::lock_guard<std::mutex> g(shared_->lock);
    return shared_->reserved != 0;
}

} // namespace wdl
