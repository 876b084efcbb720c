#include "config/control_file.h"

#include "config/config_store.h"
#include "ini/profile.h"
#include "platform/clock.h"

#include <cstdlib>
#include <string>

namespace wdl {

int64_t ReadStamp(ConfigStore& store) {
    ReadSection(store, "ModificationDates", store.controlFile);
    return GetNumber(store, "Nodes", 0);
}

int WriteStamp(ConfigStore& store) {
    // The stamp is a time in seconds and readers reload when it differs from
    // the one they know: a second change within the same second would leave it
    // equal and be missed. So it always moves, one past the old value when the
    // clock has not (or went back).
    const int64_t old =
        std::atoll(ini::ReadString(store.controlFile, "ModificationDates", "Nodes", "0").c_str());
    const int64_t now = Clock::get().now();
    const int64_t stamp = now > old ? now : old + 1;
    PairList p;
    p.Add("Nodes", long(stamp));
    int ok = PutSection("ModificationDates", p.data(), store.controlFile);
    if (ok) store.knownStamp = decltype(store.knownStamp)(stamp);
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
