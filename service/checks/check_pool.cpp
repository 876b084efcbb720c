#include "service/checks/check_pool.h"

#include "config/monitor_types.h"
#include "platform/clock.h"
#include "service/checks/thread_check_icmp.h"

#include <cstdio>

namespace wdl {

namespace {

constexpr int32_t kVbScriptTypes[] = {MonitorVbScript};
constexpr int32_t kWin32Types[] = {MonitorDiskSpace, MonitorService, MonitorFileExistence,
                                   MonitorEventLog};
constexpr int32_t kOracleTypes[] = {MonitorOracle};
constexpr int32_t kMsDbTypes[] = {MonitorOdbc, MonitorMsSql};
constexpr int32_t kIcmpTypes[] = {MonitorIcmpPing};
// Http/Https has a thread of its own.
constexpr int32_t kSocketTypes[] = {MonitorTcpIp, MonitorPop3, MonitorSmtp, MonitorFtp, MonitorRsh};
constexpr int32_t kHttpTypes[] = {MonitorHttp};

const CheckKindRow kTable[] = {
    {CheckKind::VbScript, "CThreadCheckVbScript%03d", 8, kVbScriptTypes},
    {CheckKind::Win32, "CThreadCheckWin32%03d", 8, kWin32Types},
    {CheckKind::OracleDb, "CThreadCheckOracleDb%03d", 1, kOracleTypes},
    {CheckKind::MsDb, "CThreadCheckMsDb%03d", 1, kMsDbTypes},
    {CheckKind::IpIcmp, "CThreadCheckIpIcmp%03d", 4, kIcmpTypes},
    {CheckKind::IpSocket, "CThreadCheckIpSocket%03d", 4, kSocketTypes},
    {CheckKind::IpHttp, "CThreadCheckIpHttp%03d", 1, kHttpTypes},
};

// Parked threads: ended past their wait while inside a check. They keep
// running until the process ends, so they are never freed.
std::mutex parkLock;
std::vector<CThreadCheck*>* parked = nullptr;

void Park(std::unique_ptr<CThreadCheck> thread) {
    std::lock_guard<std::mutex> g(parkLock);
    if (!parked) parked = new std::vector<CThreadCheck*>;
    parked->push_back(thread.release());
}

} // namespace

std::span<const CheckKindRow> CheckKindTable() {
    return kTable;
}

const CheckKindRow& CheckKindInfo(CheckKind kind) {
    for (const auto& row : kTable)
        if (row.kind == kind) return row;
    return kTable[0];
}

bool KindAccepts(CheckKind kind, int32_t type) {
    for (int32_t t : CheckKindInfo(kind).accepts)
        if (t == type) return true;
    return false;
}

std::string CheckThreadName(CheckKind kind, int index) {
    char name[64];
    std::snprintf(name, sizeof name, CheckKindInfo(kind).namePattern, index);
    return name;
}

std::unique_ptr<CThreadCheck> MakeCheckThread(CheckKind kind, int index, CThreadBase* owner) {
    switch (kind) {
    case CheckKind::IpIcmp:
        return std::make_unique<CThreadCheckIpIcmp>(owner, index);
    default:
        return std::make_unique<CThreadCheck>(owner, kind, index);
    }
}

CheckThreadPool::~CheckThreadPool() {
    DestroyAll();
}

void CheckThreadPool::CreateAndStart(CThreadBase* owner, const Factory& factory,
                                     const Pause& pause) {
    DestroyAll();
    size_t slot = 0;
    for (const auto& row : kTable) {
        if (row.kind == CheckKind::OracleDb) {
            if (pause)
                pause(kCheckPoolPauseMs);
            else
                Clock::get().sleepMs(kCheckPoolPauseMs);
        }
        for (int i = 0; i < row.count && slot < slots_.size(); ++i, ++slot) {
            slots_[slot] = factory(row.kind, i, owner);
            // Not verified: a thread that did not start is never initialised,
            // so the dispatcher never picks it.
            if (slots_[slot]) slots_[slot]->Start();
        }
    }
}

CThreadCheck* CheckThreadPool::ReserveFor(int32_t type) const {
    for (const auto& t : slots_) {
        if (t && t->IsInitialised() && t->Accepts(type) && t->Reserve()) return t.get();
    }
    return nullptr;
}

void CheckThreadPool::StopAll() const {
    for (const auto& t : slots_)
        if (t) t->Stop();
}

bool CheckThreadPool::AllStopped() const {
    for (const auto& t : slots_)
        if (t && t->GetState() != kThreadStopped) return false;
    return true;
}

void CheckThreadPool::DestroyAll() {
    for (auto& t : slots_) {
        if (!t) continue;
        if (t->EndThread(kThreadEndWaitMs)) {
            t.reset();
        } else {
            // Still in a check: the object must outlive it.
            Park(std::move(t));
        }
    }
}

} // namespace wdl
