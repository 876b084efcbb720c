// The pool of check threads: one row per kind of thread, in the order the
// service creates them and the dispatcher scans them. Within a kind the
// lowest free index gets a request, because the scan starts at slot 0.
#pragma once

#include "service/checks/thread_check.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace wdl {

struct CheckKindRow {
    CheckKind kind;
    const char* namePattern; // filled with the index within the kind
    int count;
    std::span<const int32_t> accepts; // MonitorType codes
};

inline constexpr size_t kCheckThreadCount = 27;
// Start-up rests this long after the Win32 threads, before the databases.
inline constexpr uint32_t kCheckPoolPauseMs = 2000;

// The seven kinds in creation order.
std::span<const CheckKindRow> CheckKindTable();
const CheckKindRow& CheckKindInfo(CheckKind kind);
// The accept test of a kind.
bool KindAccepts(CheckKind kind, int32_t type);
// "CThreadCheckIpIcmp002" and so on.
std::string CheckThreadName(CheckKind kind, int index);

// Builds the thread object of a kind. Kinds whose checks are not built yet
// get the plain check thread, which answers every accepted type with the
// "cannot be handled" outcome.
std::unique_ptr<CThreadCheck> MakeCheckThread(CheckKind kind, int index, CThreadBase* owner);

// The service's 27 check threads in table order. The dispatcher holds a
// reference from its construction on; the slots are filled at start-up,
// before the dispatcher runs, and emptied at teardown, after it has ended.
class CheckThreadPool {
  public:
    using Factory = std::function<std::unique_ptr<CThreadCheck>(CheckKind, int, CThreadBase*)>;
    using Pause = std::function<void(uint32_t ms)>;

    CheckThreadPool() = default;
    ~CheckThreadPool();
    CheckThreadPool(const CheckThreadPool&) = delete;
    CheckThreadPool& operator=(const CheckThreadPool&) = delete;

    // Clears the table, then creates and starts every thread in table order
    // with `owner` receiving the outcomes, pausing between the Win32 and the
    // Oracle threads. A thread that cannot be started stays in its slot and
    // never becomes initialised, so it is never chosen.
    void CreateAndStart(CThreadBase* owner, const Factory& factory = MakeCheckThread,
                        const Pause& pause = {});

    size_t size() const { return kCheckThreadCount; }
    // The thread in a slot, or nullptr.
    CThreadCheck* at(size_t slot) const { return slots_[slot].get(); }

    // The first thread that exists, is initialised, accepts `type` and could
    // be reserved; it is then reserved. nullptr when every candidate is busy
    // or none is initialised.
    CThreadCheck* ReserveFor(int32_t type) const;

    // Asks every thread in table order to stop (quit message, halt flag).
    void StopAll() const;
    // True when every thread that exists has ended its loop.
    bool AllStopped() const;
    // Destroys every thread in table order and clears its slot. Each gets
    // up to 2000 ms to end; one still busy in a check then is left running
    // (parked until the process ends) rather than freed under its feet.
    void DestroyAll();

  private:
    std::array<std::unique_ptr<CThreadCheck>, kCheckThreadCount> slots_;
};

} // namespace wdl
