#include "service/checks/http_limits.h"

#include "platform/registry.h"

#include <algorithm>
#include <cstdlib>

namespace wdl {

namespace {

// A year: longer waits are no limit worth the name, and fit 32 bits.
constexpr long kLongest = 365L * 86400;

void ReadSeconds(const reg::RegKey& key, const char* name, long& seconds) {
    std::string value;
    if (!key.GetString(name, value)) return;
    char* end = nullptr;
    long parsed = std::strtol(value.c_str(), &end, 10);
    if (end != value.c_str() && parsed > 0) seconds = std::min(parsed, kLongest);
}

} // namespace

HttpLimits ReadHttpLimits() {
    HttpLimits limits;
    auto key = reg::RegKey::Open(reg::kLocalMachine, "Software\\Orvanta\\Wardline", false);
    if (!key) return limits;
    key->GetString("HttpCaFile", limits.caFile);
    ReadSeconds(*key, "HttpConnectTimeLimit", limits.connectSeconds);
    ReadSeconds(*key, "HttpReceiveTimeLimit", limits.receiveSeconds);
    ReadSeconds(*key, "HttpCheckTimeLimit", limits.checkSeconds);
    return limits;
}

} // namespace wdl
