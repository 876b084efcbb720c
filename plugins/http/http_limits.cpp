/*
 * Builds Limits from values under a machine registry key, starting from the defaults; a missing
 * key or value keeps each default.
 */
#include "plugins/http/http_limits.h"

#include "platform/registry.h"

#include <cstdlib>

namespace wdl::http {

namespace {

void ReadSeconds(const reg::RegKey& key, const char* name, long& seconds) {
    std::string value;
    if (!key.GetString(name, value)) return;
    char* end = nullptr;
    long parsed = std::strtol(value.c_str(), &end, 10);
    // Only text starting with a positive number replaces the default: "45s" gives 45, while "abc"
    // or "0" keeps it.
    if (end != value.c_str() && parsed > 0) seconds = parsed;
}

} // namespace

Limits ReadLimits() {
    Limits limits;
    auto key = reg::RegKey::Open(reg::kLocalMachine, "Software\\Orvanta\\Wardline", false);
    if (!key) return limits;
    key->GetString("HttpCaFile", limits.caFile);
    ReadSeconds(*key, "HttpConnectTimeLimit", limits.connectSeconds);
    ReadSeconds(*key, "HttpReceiveTimeLimit", limits.receiveSeconds);
    ReadSeconds(*key, "HttpCheckTimeLimit", limits.checkSeconds);
    return limits;
}

} // namespace wdl::http
