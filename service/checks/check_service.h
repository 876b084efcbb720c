// Service (type 50): the state of a service of a computer, named by its
// internal name or its display name. Resolved names are kept in a per-thread
// cache for the life of the thread, never invalidated and not keyed by
// computer: a name once found serves every computer.
#pragma once

#include "config/config_node.h"
#include "service/checks/win32_env.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wdl {

inline constexpr const char* kServiceNotFoundText = "Service not found: '%s'";
inline constexpr const char* kServiceQueryFailedText =
    "Unable to query service state for service '%s'";
inline constexpr const char* kServiceUnknownStateText = "%s service: unknown service status %d";
inline constexpr uint32_t kServiceStepWaitMs = 100;

class ServiceNameCache {
  public:
    static constexpr size_t kMaxEntries = 499;
    static constexpr size_t kMaxName = 260;

    // The internal name found earlier for `configured` (any case).
    std::optional<std::string> Find(const std::string& configured) const;
    // Adds an entry while there is room; names are cut to kMaxName.
    void Add(const std::string& configured, const std::string& internal);
    size_t Size() const { return entries_.size(); }

  private:
    struct Entry {
        std::string configured;
        std::string internal;
    };
    std::vector<Entry> entries_;
};

// The outcome for a service state; texts take the configured name.
void DescribeServiceState(const std::string& name, uint32_t state, CheckOutcome& outcome);

// Does an entry answer to `configured`: its name (with or without
// ".service"), then its display name, all without regard to case.
bool ServiceMatches(const svc::ServiceEntry& entry, const std::string& configured);

void CheckService(const ConfigNode& record, Win32Env& env, ServiceNameCache& cache,
                  CheckOutcome& outcome);

} // namespace wdl
