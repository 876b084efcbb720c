#include "config/control_file.h"

#include "config/config_store.h"
#include "ini/profile.h"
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

int RequestChecks(const ConfigStore& store, const std::vector<int32_t>& ids) {
    if (ids.empty()) return 1;
    std::vector<std::pair<std::string, std::string>> keys;
    keys.reserve(ids.size());
    for (int32_t id : ids)
        keys.emplace_back(std::to_string(id), "1");
    for (int attempt = 1;; ++attempt) {
        if (ini::WriteKeys(store.controlFile, "MonitorNow", keys)) return 1;
        if (attempt == 3) return 0;
        Clock::get().sleepMs(10);
    }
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
