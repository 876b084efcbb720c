#include "service/actions/action_restart_service.h"

#include "ini/ini_file.h"
#include "platform/clock.h"
#include "platform/unc_path.h"
#include "service/actions/action_log.h"
#include "service/actions/action_reboot.h"
#include "service/actions/action_wait.h"

#include <cerrno>

namespace wdl {

namespace {

constexpr const char* kActionName = "Service restart";

const ActionRegistration registration(ActionSlot::RestartService, [](ConfigStore& store) {
    return std::make_unique<CActionRestartService>(store);
});

std::string Trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::unique_ptr<svc::ServiceManager> DefaultManager(const std::string& computer) {
    if (unc::IsThisComputer(computer)) return svc::OpenLocalServiceManager();
    return nullptr;
}

} // namespace

CActionRestartService::CActionRestartService(ConfigStore& store, ServiceManagerFactory factory)
    : CActionBase(store), factory_(factory ? std::move(factory) : DefaultManager) {}

void CActionRestartService::Execute(const ConfigNode& item, bool failure, bool /*recovery*/) {
    if (!failure || !item.RestartServiceOnFailure) return;
    std::string computer;
    if (!UsableComputer(item.RestartThisComputer, computer)) return;
    const std::string& list = item.RestartThisService;
    size_t at = 0;
    for (;;) {
        const size_t semi = list.find(';', at);
        const std::string name =
            Trimmed(list.substr(at, semi == std::string::npos ? semi : semi - at));
        if (!name.empty()) {
            if (const auto key = FindServiceKey(item, computer, name))
                RestartService(item, computer, *key);
        }
        if (semi == std::string::npos || ActionStopping()) break;
        at = semi + 1;
    }
}

std::optional<std::string> CActionRestartService::FindServiceKey(const ConfigNode& item,
                                                                 const std::string& computer,
                                                                 const std::string& name) {
    std::unique_ptr<svc::ServiceManager> m = factory_(computer);
    if (!m) {
        Log(item, computer, name, EREMOTE,
            "not restarted: this build restarts services of this "
            "computer only");
        return std::nullopt;
    }
    if (!m->Connect()) {
        Log(item, computer, name, ECONNREFUSED, "the service manager was not reached");
        return std::nullopt;
    }
    std::optional<std::string> found;
    const bool listed = m->Enumerate([&](const svc::ServiceEntry& e) {
        if (ini::EqualNoCase(e.name, name) || ini::EqualNoCase(e.displayName, name)) found = e.name;
        return !found;
    });
    if (!listed)
        Log(item, computer, name, EIO, "the services could not be listed");
    else if (!found)
        Log(item, computer, name, ENOENT, "no such service");
    return found;
}

template <typename Pending>
void CActionRestartService::WaitWhile(svc::ServiceManager& m, Pending pending) {
    Clock& clock = Clock::get();
    uint32_t state = 0;
    if (!m.QueryState(state)) return;
    const uint64_t first = clock.tickMs();
    while (pending(state)) {
        if (ActionStopping()) return;
        clock.sleepMs(1000);
        if (clock.tickMs() - first > kServiceWaitMs || !m.QueryState(state)) return;
    }
}

void CActionRestartService::RestartService(const ConfigNode& item, const std::string& computer,
                                           const std::string& key) {
    std::unique_ptr<svc::ServiceManager> m = factory_(computer);
    if (!m || !m->Connect() || !m->OpenService(key)) {
        Log(item, computer, key, ENOENT, "the service could not be opened");
        return;
    }
    // A queued stop job leaves the unit "active" at first: wait for it to be
    // down, not only while it reports stopping, or the start would find it
    // still running.
    if (m->Stop())
        WaitWhile(*m, [](uint32_t s) { return s != svc::kStateStopped; });
    else
        Log(item, computer, key, EPERM, "stop refused: " + m->LastError());
    if (ActionStopping()) return;
    if (m->Start())
        WaitWhile(*m, [](uint32_t s) { return s == svc::kStateStartPending; });
    else
        Log(item, computer, key, EPERM, "start refused: " + m->LastError());
}

void CActionRestartService::Log(const ConfigNode& item, const std::string& computer,
                                const std::string& service, int code, const std::string& text) {
    LogActionFailure(kActionName, item, "service \"" + service + "\" on " + computer, code, text);
}

} // namespace wdl
