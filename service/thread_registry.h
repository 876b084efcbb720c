// The threads the service starts, as factories each kind of thread registers
// from its own file. The service starts whichever are registered, in its
// fixed order: the report thread, the dispatcher, then the check pools in
// table order. A file adds itself with one line at namespace scope:
//
//   static const wdl::ReportThreadRegistration reg(
//       [] { return std::make_unique<CThreadReport>(); });
//   static const wdl::CheckPoolRegistration reg(wdl::CheckPool::IcmpPing,
//       [](wdl::CThreadBase* dispatcher, int index) {
//           return std::make_unique<CThreadCheckIpIcmp>(dispatcher, index); });
//
// (The program links the whole service library, so such files need no other
// reference to be part of it.)
#pragma once

#include "service/thread_base.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace wdl {

// The check pools in the order the service creates them (its table order).
enum class CheckPool : int { VBScript, Win32, Oracle, Odbc, IcmpPing, Socket, Http };
inline constexpr int kCheckPoolCount = 7;

struct CheckPoolInfo {
    CheckPool pool;
    const char* name;
    int size;
};
inline constexpr std::array<CheckPoolInfo, kCheckPoolCount> kCheckPools{{
    {CheckPool::VBScript, "VBScript", 8},
    {CheckPool::Win32, "Win32", 8},
    {CheckPool::Oracle, "Oracle", 1},
    {CheckPool::Odbc, "ODBC", 1},
    {CheckPool::IcmpPing, "ICMP", 4},
    {CheckPool::Socket, "Socket", 4},
    {CheckPool::Http, "HTTP", 1},
}};
// The service pauses this long after creating this pool, before the next.
inline constexpr CheckPool kPauseAfterPool = CheckPool::Win32;
inline constexpr uint32_t kPoolPauseMs = 2000;

// The service's check threads in table order; only threads that were
// created are in it (no empty slots). The dispatcher gets a reference when
// it is created; the table is filled before the dispatcher starts and does
// not change while it runs.
using CheckTable = std::vector<std::unique_ptr<CThreadBase>>;

using ReportThreadFactory = std::function<std::unique_ptr<CThreadBase>()>;
// `report` is null when the service has no report thread.
using DispatcherFactory =
    std::function<std::unique_ptr<CThreadBase>(CThreadBase* report, const CheckTable& checks)>;
// `dispatcher` (the owner) may be null; `index` counts within the pool from 0.
using CheckThreadFactory =
    std::function<std::unique_ptr<CThreadBase>(CThreadBase* dispatcher, int index)>;

struct ThreadFactories {
    ReportThreadFactory report;
    DispatcherFactory dispatcher;
    std::array<CheckThreadFactory, kCheckPoolCount> checks;
};

// What the thread files registered.
ThreadFactories& RegisteredThreads();

struct ReportThreadRegistration {
    explicit ReportThreadRegistration(ReportThreadFactory f);
};
struct DispatcherRegistration {
    explicit DispatcherRegistration(DispatcherFactory f);
};
struct CheckPoolRegistration {
    CheckPoolRegistration(CheckPool pool, CheckThreadFactory f);
};

} // namespace wdl
