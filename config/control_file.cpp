#include "config/control_file.h"

#include "config/config_store.h"
#include "platform/clock.h"

#include <string>

namespace wdl {

int64_t ReadStamp(ConfigStore& store) {
    ReadSection(store, "ModificationDates", store.controlFile);
    return GetNumber(store, "Nodes", 0);
}

int WriteStamp(ConfigStore& store) {
    const int64_t now = Clock::get().now();
    PairList p;
    p.Add("Nodes", long(now));
    int ok = PutSection("ModificationDates", p.data(), store.controlFile);
    if (ok) store.knownStamp = decltype(store.knownStamp)(now);
    return ok;
}

int RequestCheck(const ConfigStore& store, int32_t id) {
    return PutString("MonitorNow", std::to_string(id).c_str(), "1", store.controlFile);
}

long TakeCheckRequest(ConfigStore& store, int32_t id) {
    ReadSection(store, "MonitorNow", store.controlFile);
    const std::string key = std::to_string(id);
    long value = GetNumber(store, key.c_str(), 0);
    if (value != 0) PutString("MonitorNow", key.c_str(), nullptr, store.controlFile);
    return value;
}

int WriteAccessProbe(const ConfigStore& store) {
    return PutString("SharedAcess", "Result", "1", store.controlFile);
}

long ReadAccessProbe(ConfigStore& store) {
    ReadSection(store, "SharedAcess", store.controlFile);
    return GetNumber(store, "Result", 0);
}

} // namespace wdl
