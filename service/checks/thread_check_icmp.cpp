#include "service/checks/thread_check_icmp.h"

#include "config/monitor_types.h"
#include "service/checks/check_icmp.h"

#include <cstring>

namespace wdl {

CThreadCheckIpIcmp::CThreadCheckIpIcmp(CThreadBase* owner, int index, SocketOpener opener)
    : CThreadCheck(owner, CheckPool::IcmpPing, index), opener_(std::move(opener)) {}

CThreadCheckIpIcmp::~CThreadCheckIpIcmp() {
    // The worker uses the socket: it must be gone before the socket is.
    EndThread();
}

int CThreadCheckIpIcmp::OnStart() {
    if (IsInitialised()) return 1;
    socket_ = opener_ ? opener_() : OpenIcmpSocket();
    // Initialised even without a socket: every request then reports why.
    SetInitialised(true);
    return 1;
}

int CThreadCheckIpIcmp::OnStop() {
    if (!IsInitialised()) return 1;
    if (socket_) socket_->Close();
    socket_.reset();
    SetInitialised(false);
    return 1;
}

const char* CThreadCheckIpIcmp::MissingResource() const {
    return socket_ && socket_->IsOpen() ? nullptr : kIcmpNoSocketText;
}

bool CThreadCheckIpIcmp::RunCheck(ConfigNode& record) {
    if (record.Type != MonitorIcmpPing) return false;
    CheckOutcome outcome;
    uint32_t sendTick = 0;
    RunIcmpPing(*socket_, record.id, record.ParamServer, record.Param[0], outcome, &sendTick);
    // The echo send time stays with the copy, in its check scratch.
    std::memcpy(record.run.checkScratch.data(), &sendTick, sizeof sendTick);
    SetOutcome(record, outcome.code, outcome.text);
    return true;
}

} // namespace wdl
