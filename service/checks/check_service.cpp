/*
 * Reads the state of one named service on a local or remote server through the environment's
 * service-manager factory, and maps that state to a status and text. The configured name is
 * resolved to the internal one by enumerating the server's services, then cached in
 * ServiceNameCache so later checks go straight to the cache. The state query connects again, opens
 * the service and queries it, pausing after each of the first two steps.
 */
#include "service/checks/check_service.h"

#include "config/monitor_types.h"
#include "platform/clock.h"

#include <strings.h>

namespace wdl {

namespace {

struct StateText {
    uint32_t state;
    int32_t code;
    const char* text;
};

const StateText kStates[] = {
    {svc::kStateStopped, StatusError, "%s service is stopped"},
    {svc::kStateStartPending, StatusError, "%s service is pending to start"},
    {svc::kStateStopPending, StatusError, "%s service is pending to stop"},
    {svc::kStateRunning, StatusSuccess, "%s service is running"},
    {svc::kStateContinuePending, StatusError, "%s service is resuming"},
    {svc::kStatePausePending, StatusError, "%s service is pausing"},
    {svc::kStatePaused, StatusError, "%s service is paused"},
};

std::unique_ptr<svc::ServiceManager> ManagerFor(const std::string& server, Win32Env& env) {
    // Without a factory in the environment, every lookup and every query fails.
    if (!env.serviceManagers) return nullptr;
    return env.serviceManagers(server, env.account);
}

// Enumerates the services of `server` for `configured`; the halt test comes
// before every entry.
std::optional<std::string> Lookup(const std::string& server, const std::string& configured,
                                  Win32Env& env) {
    auto manager = ManagerFor(server, env);
    // A failed connect and a missing match both give nullopt, which the caller reports as not
    // found.
    if (!manager || !manager->Connect()) return std::nullopt;
    std::optional<std::string> found;
    manager->Enumerate([&](const svc::ServiceEntry& entry) {
        // Returning false stops the enumeration, so a halt ends it with nothing found.
        if (env.halted()) return false;
        if (!ServiceMatches(entry, configured)) return true;
        found = entry.name;
        return false;
    });
    return found;
}

} // namespace

std::optional<std::string> ServiceNameCache::Find(const std::string& configured) const {
    const std::string key = configured.substr(0, kMaxName);
    // The key is cut to kMaxName like the stored entries and compared without regard to case.
    for (const auto& e : entries_)
        if (SameNoCase(e.configured, key)) return e.internal;
    return std::nullopt;
}

void ServiceNameCache::Add(const std::string& configured, const std::string& internal) {
    // A full cache drops new names silently; those names are then looked up again on every check.
    if (entries_.size() >= kMaxEntries) return;
    entries_.push_back({configured.substr(0, kMaxName), internal.substr(0, kMaxName)});
}

void DescribeServiceState(const std::string& name, uint32_t state, CheckOutcome& outcome) {
    for (const auto& s : kStates) {
        if (s.state != state) continue;
        outcome.code = s.code;
        outcome.text = FormatText(s.text, name.c_str());
        return;
    }
    outcome.code = StatusUnknown;
    // A state outside the table is Unknown, with its number printed in the text.
    outcome.text = FormatText(kServiceUnknownStateText, name.c_str(), int(state));
}

bool ServiceMatches(const svc::ServiceEntry& entry, const std::string& configured) {
    // Example: "ssh" matches an entry named "ssh.service"; the display name is compared only when
    // it is not empty.
    if (SameNoCase(entry.name, configured) || SameNoCase(entry.name, configured + ".service"))
        return true;
    return !entry.displayName.empty() && SameNoCase(entry.displayName, configured);
}

void CheckService(const ConfigNode& record, Win32Env& env, ServiceNameCache& cache,
                  CheckOutcome& outcome) {
    const std::string& configured = record.Param[0];
    std::string server = StripBackslashes(record.ParamServer);
    // A local server is passed on to the manager factory as an empty name.
    if (IsLocalServer(server)) server.clear();

    std::optional<std::string> internal = cache.Find(configured);
    if (!internal) {
        internal = Lookup(server, configured, env);
        // Only successful lookups are cached, so a missing service is searched for again on the
        // next check.
        if (internal) cache.Add(configured, *internal);
    }
    if (!internal) {
        outcome.code = StatusUnknown;
        outcome.text = FormatText(kServiceNotFoundText, configured.c_str());
        return;
    }

    auto failed = [&] {
        outcome.code = StatusUnknown;
        outcome.text = FormatText(kServiceQueryFailedText, configured.c_str());
    };
    Clock& clock = Clock::get();
    auto manager = ManagerFor(server, env);
    if (!manager || !manager->Connect()) return failed();
    clock.sleepMs(kServiceStepWaitMs);
    if (!manager->OpenService(*internal)) return failed();
    clock.sleepMs(kServiceStepWaitMs);
    uint32_t state = 0;
    if (!manager->QueryState(state)) return failed();
    DescribeServiceState(configured, state, outcome);
}

} // namespace wdl
