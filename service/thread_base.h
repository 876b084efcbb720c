// CThreadBase: every worker thread of the service (report thread, dispatcher,
// check threads) is one of these. The object owns one thread that runs a
// message loop: work arrives only as posted messages (a command and one heap
// record the receiver then owns), and a thread that has had no message for a
// whole interval gets a tick.
//
// Deriving: override the handlers (OnTick, OnWork..., OnStart, OnStop); hand
// nodes over with PostWorkCopy (or override PostWork to post a copy of what
// it is given). The handlers run on the worker thread; every other member
// may be called from any thread. A derived class whose handlers use its own
// members calls EndThread() first thing in its destructor, so that the
// worker is gone (or abandoned) before those members are freed.
#pragma once

#include "config/config_node.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace wdl {

// Message commands (the first message parameter).
enum ThreadCommand : uint32_t {
    kCmdPause = 1025,
    kCmdResume = 1026,
    kCmdQuit = 1027,
    kCmdWork = 1028,  // argument: a heap record the receiver owns from the post on
    kCmdWork2 = 1029, // second kind of work (no user in the service)
    kCmdWork3 = 1030, // third kind of work (no user in the service)
};

// Thread states.
enum ThreadState : int32_t {
    kThreadStopped = 0,
    kThreadPaused = 1,
    kThreadRunning = 2,
};

inline constexpr uint32_t kThreadInterval = 3000; // ms; every thread of the service
inline constexpr uint32_t kThreadStartDelayMs = 1000;
inline constexpr uint32_t kThreadEndWaitMs = 2000; // destruction waits this long
inline constexpr size_t kThreadNameMax = 259;      // a 260-character name field

// The id a message name is registered under: the same name always gives the
// same id, distinct names distinct ids (0xC000 and up).
uint32_t RegisterThreadMessage(const std::string& name);

class CThreadBase {
  public:
    // Registers "WM_" + name as the thread's message; every flag and the
    // state start at 0. The name is cut at kThreadNameMax characters.
    CThreadBase(const std::string& name, uint32_t interval);
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    // The operations below are the virtual slots, in order.

    // The thread body: the message loop. Returns the thread's exit code.
    virtual int Run(uint32_t interval);
    // Runs after a whole interval without any message (not while paused).
    virtual int OnTick();
    // Commands 1028, 1029, 1030; the handler owns the record.
    virtual int OnWork(std::unique_ptr<ConfigNode> item);
    virtual int OnWork2(std::unique_ptr<ConfigNode> item);
    virtual int OnWork3(std::unique_ptr<ConfigNode> item);
    // Run on the worker before its loop (sets the initialised flag) and after
    // it (clears the flag).
    virtual int OnStart();
    virtual int OnStop();
    // Waits up to kThreadEndWaitMs for the worker to end; a worker still
    // running then is detached and abandoned (see EndThread).
    virtual ~CThreadBase();
    // 1 when a new thread was created, 0 when one is already there (starting,
    // running or paused), -1 when the thread could not be created. The queue
    // accepts posts from the moment Start returns 1.
    virtual int Start();
    // Post quit, then set the halt flag.
    virtual int Stop();
    // Post pause, then set the halt flag.
    virtual int Pause();
    // Post resume, then clear the halt flag.
    virtual int Resume();
    // Post 1028 / 1029 / 1030 with the record, which changes owner here: on
    // failure (-1) it is freed. 1 on success.
    virtual int PostWork(std::unique_ptr<ConfigNode> item);
    virtual int PostWork2(std::unique_ptr<ConfigNode> item);
    virtual int PostWork3(std::unique_ptr<ConfigNode> item);

    // Posts a heap copy of `item` through PostWork: what the dispatcher, the
    // report thread and the check threads hand each other. The caller keeps
    // its node; the receiver owns the copy.
    int PostWorkCopy(const ConfigNode& item);

    // Flag and state operations; each takes the object's lock.
    int32_t GetState() const;
    void SetState(int32_t state);
    bool IsHalted() const;
    bool IsInitialised() const;
    // Reserve: true only when the flag was clear (it is then set).
    bool Reserve();
    void ClearReserved();
    bool IsReserved() const;

    const std::string& Name() const { return name_; }
    uint32_t Interval() const { return interval_; }
    uint32_t MessageId() const { return messageId_; }
    // True while a worker thread is held: from Start until the loop has ended.
    bool HasThread() const;

    // Waits up to timeoutMs for the worker to end. True when there is no
    // worker any more (joined or never started). False when it is still
    // running: it is then detached and abandoned, and the loop touches this
    // object no more once its current handler returns. Whatever the handler
    // itself touches must be its own (heap copies), or the owner must keep
    // the object alive (the service parks such objects until the process
    // ends).
    bool EndThread(uint32_t timeoutMs = kThreadEndWaitMs);

  protected:
    void SetHalt(bool on);
    void SetInitialised(bool on);
    // Posts any command; 1, or -1 when the queue does not accept posts
    // (no thread, or its loop has ended).
    int Post(uint32_t command, std::unique_ptr<ConfigNode> item = nullptr);

  private:
    struct Message {
        uint32_t id;
        uint32_t command;
        std::unique_ptr<ConfigNode> item;
    };
    // What the worker shares with other threads. It outlives the object when
    // the worker is abandoned, so the loop never needs `this` to finish.
    struct Shared {
        mutable std::mutex lock; // the object's lock: flags and state
        int32_t halt = 0;
        int32_t reserved = 0;
        int32_t initialised = 0;
        int32_t state = kThreadStopped;
        bool abandoned = false;
        bool ended = true; // no worker, or its loop has finished
        std::condition_variable endedCv;

        std::mutex queueLock; // the thread's message queue
        std::condition_variable queueCv;
        std::deque<Message> queue;
        bool accepting = false;
    };

    static void StartRoutine(CThreadBase* self, std::shared_ptr<Shared> shared, uint32_t interval);
    // Ends the loop's life: no more posts, what is queued is freed, the state
    // becomes stopped and EndThread's waiters are woken.
    static void Finish(Shared& shared);
    static bool TakeMessage(Shared& shared, Message& msg);
    // Waits for a post for at most intervalMs; false on timeout.
    static bool WaitForInput(Shared& shared, uint32_t intervalMs);
    static int32_t StateOf(const Shared& shared);
    static bool Abandoned(const Shared& shared);
    void Dispatch(Shared& shared, Message& msg);

    std::string name_;
    uint32_t interval_;
    uint32_t messageId_;
    std::shared_ptr<Shared> shared_;
    std::mutex threadLock_; // Start and EndThread: one at a time on thread_
    std::thread thread_;
};

} // namespace wdl
