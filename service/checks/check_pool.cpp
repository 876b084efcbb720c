/*
 * Defines, for each check-thread kind, the thread name pattern and the monitor types it accepts,
 * and builds thread objects by kind. At static initialisation one Registration per kind hands the
 * service a factory that calls MakeCheckThread. Lookups go through kTable, and static_asserts tie
 * its row count to kCheckPoolCount and the pool sizes of kCheckPools to the 27 threads.
 * ReserveCheckThread picks a thread for an item by scanning the service's table in order.
 */
#include "service/checks/check_pool.h"

#include "config/monitor_types.h"
#include "service/checks/thread_check_http.h"
#include "service/checks/thread_check_icmp.h"
#include "service/checks/thread_check_msdb.h"
#include "service/checks/thread_check_oracle.h"
#include "service/checks/thread_check_socket.h"
#include "service/checks/thread_check_vbscript.h"
#include "service/checks/thread_check_win32.h"

#include <cstdio>

namespace wdl {

namespace {

constexpr int32_t kVbScriptTypes[] = {MonitorVbScript};
// One Win32 kind serves four monitor types, so these items share one pool of threads.
constexpr int32_t kWin32Types[] = {MonitorDiskSpace, MonitorService, MonitorFileExistence,
                                   MonitorEventLog};
constexpr int32_t kOracleTypes[] = {MonitorOracle};
constexpr int32_t kMsDbTypes[] = {MonitorOdbc, MonitorMsSql};
constexpr int32_t kIcmpTypes[] = {MonitorIcmpPing};
// Http/Https has a thread of its own.
constexpr int32_t kSocketTypes[] = {MonitorTcpIp, MonitorPop3, MonitorSmtp, MonitorFtp, MonitorRsh};
constexpr int32_t kHttpTypes[] = {MonitorHttp};

const CheckKindRow kTable[] = {
    {CheckPool::VBScript, "CThreadCheckVbScript%03d", kVbScriptTypes},
    {CheckPool::Win32, "CThreadCheckWin32%03d", kWin32Types},
    {CheckPool::Oracle, "CThreadCheckOracleDb%03d", kOracleTypes},
    {CheckPool::Odbc, "CThreadCheckMsDb%03d", kMsDbTypes},
    {CheckPool::IcmpPing, "CThreadCheckIpIcmp%03d", kIcmpTypes},
    {CheckPool::Socket, "CThreadCheckIpSocket%03d", kSocketTypes},
    {CheckPool::Http, "CThreadCheckIpHttp%03d", kHttpTypes},
};
// Adding a kind without a row, or a row without a kind, fails compilation.
static_assert(std::size(kTable) == kCheckPoolCount);

constexpr size_t PoolTotal() {
    size_t n = 0;
    for (const auto& p : kCheckPools)
        n += size_t(p.size);
    return n;
}
// Summed at compile time over kCheckPools, so changing any pool size requires changing
// kCheckThreadCount too.
static_assert(PoolTotal() == kCheckThreadCount);

// The service builds every pool through these.
template <CheckPool kind> struct Registration {
    Registration()
        : reg(kind, [](CThreadBase* owner, int index) -> std::unique_ptr<CThreadBase> {
              return MakeCheckThread(kind, index, owner);
          }) {}
    CheckPoolRegistration reg;
};
const Registration<CheckPool::VBScript> regVbScript;
const Registration<CheckPool::Win32> regWin32;
const Registration<CheckPool::Oracle> regOracle;
const Registration<CheckPool::Odbc> regOdbc;
const Registration<CheckPool::IcmpPing> regIcmp;
const Registration<CheckPool::Socket> regSocket;
const Registration<CheckPool::Http> regHttp;

} // namespace

std::span<const CheckKindRow> CheckKindTable() {
    return kTable;
}

const CheckKindRow& CheckKindInfo(CheckPool kind) {
    for (const auto& row : kTable)
        if (row.kind == kind) return row;
    // An unknown kind falls back to the first row, VBScript, whose name pattern and accepted types
    // are then used.
    return kTable[0];
}

bool KindAccepts(CheckPool kind, int32_t type) {
    for (int32_t t : CheckKindInfo(kind).accepts)
        if (t == type) return true;
    return false;
}

std::string CheckThreadName(CheckPool kind, int index) {
    char name[64];
    // Example: Http with index 3 gives "CThreadCheckIpHttp003"; the index is padded to three
    // digits, and a larger one is printed in full.
    std::snprintf(name, sizeof name, CheckKindInfo(kind).namePattern, index);
    return name;
}

std::unique_ptr<CThreadCheck> MakeCheckThread(CheckPool kind, int index, CThreadBase* owner) {
    switch (kind) {
    case CheckPool::IcmpPing:
        return std::make_unique<CThreadCheckIpIcmp>(owner, index);
    case CheckPool::Odbc:
        return std::make_unique<CThreadCheckMsDb>(owner, index);
    case CheckPool::Oracle:
        return std::make_unique<CThreadCheckOracleDb>(owner, index);
    case CheckPool::Win32:
        return std::make_unique<CThreadCheckWin32>(owner, index);
    case CheckPool::Http:
        return std::make_unique<CThreadCheckIpHttp>(owner, index);
    case CheckPool::Socket:
        return std::make_unique<CThreadCheckIpSocket>(owner, index);
    case CheckPool::VBScript:
        return std::make_unique<CThreadCheckVbScript>(owner, index);
    default:
        // Any kind without a case of its own gets the plain check thread.
        return std::make_unique<CThreadCheck>(owner, kind, index);
    }
}

CThreadCheck* ReserveCheckThread(const CheckTable& table, int32_t type) {
    for (const auto& slot : table) {
        auto* check = dynamic_cast<CThreadCheck*>(slot.get());
        // Reserve comes last because it changes the thread's state: it is tried only on a thread
        // that passed the other tests, and the scan stops at the first success.
        if (check && check->IsInitialised() && check->Accepts(type) && check->Reserve())
            return check;
    }
    return nullptr;
}

} // namespace wdl
