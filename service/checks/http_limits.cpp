#include "service/checks/http_limits.h"

#include "platform/registry.h"

#include <algorithm>

namespace wdl {

namespace {

// A year: longer waits are no limit worth the name, and fit 32 bits.
constexpr long kLongest = 365L * 86400;

long Seconds(const char* name, long def) {
    return std::min(reg::ServiceLimit(name, def), kLongest);
}

} // namespace

HttpLimits ReadHttpLimits() {
    HttpLimits limits;
    if (auto key = reg::RegKey::Open(reg::kLocalMachine, reg::kServiceKey, false))
        key->GetString("HttpCaFile", limits.caFile);
    limits.connectSeconds = Seconds("HttpConnectTimeLimit", limits.connectSeconds);
    limits.receiveSeconds = Seconds("HttpReceiveTimeLimit", limits.receiveSeconds);
    limits.checkSeconds = Seconds("HttpCheckTimeLimit", limits.checkSeconds);
    return limits;
}

} // namespace wdl
