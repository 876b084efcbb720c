/*
 * Restarts the services an item lists, after the item fails. Execute splits RestartThisService at
 * semicolons. For each trimmed name, FindServiceKey uses a list-only manager to match the name or
 * display name to a key. RestartService then makes a second manager with control, stops the
 * service, waits, starts it and waits again. Managers come from factory_, which defaults to
 * DefaultManager. Each failure is logged with the service and the computer.
 */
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

// " a b\t" gives "a b"; an all-blank string gives "".
std::string Trimmed(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Between opening the manager and opening the service.
constexpr uint32_t kOpenPauseMs = 100;

// Only another computer's name is validated; a null return is logged by FindServiceKey as not a
// computer name.
std::unique_ptr<svc::ServiceManager> DefaultManager(const ServiceTarget& target) {
    if (unc::IsThisComputer(target.computer)) return svc::OpenLocalServiceManager();
    if (!unc::IsValidServerName(target.computer)) return nullptr;
    return svc::OpenRemoteServiceManager(target.computer, target.account, target.control);
}

// An empty reason leaves the text unchanged, so no dangling ": " appears.
std::string WithReason(std::string text, const std::string& reason) {
    if (!reason.empty()) text += ": " + reason;
    return text;
}

} // namespace

CActionRestartService::CActionRestartService(ConfigStore& store, ServiceManagerFactory factory)
    : CActionBase(store), factory_(factory ? std::move(factory) : DefaultManager) {}

void CActionRestartService::Execute(const ConfigNode& item, bool failure, bool /*recovery*/) {
    if (!failure || !item.RestartServiceOnFailure) return;
    ServiceTarget target;
    // An empty or blank-led computer name turns the action off without a log line.
    if (!UsableComputer(item.RestartThisComputer, target.computer)) return;
    target.account = ItemAccount(item);
    const std::string& list = item.RestartThisService;
    size_t at = 0;
    for (;;) {
        const size_t semi = list.find(';', at);
        const std::string name =
            Trimmed(list.substr(at, semi == std::string::npos ? semi : semi - at));
        // Empty pieces are skipped: "a; ;b" restarts "a" and "b".
        if (!name.empty()) {
            if (const auto key = FindServiceKey(item, target, name))
                RestartService(item, target, *key);
        }
        // A stop is checked after each name, so the names not yet reached are left alone.
        if (semi == std::string::npos || ActionStopping()) break;
        at = semi + 1;
    }
}

std::optional<std::string> CActionRestartService::FindServiceKey(const ConfigNode& item,
                                                                 const ServiceTarget& target,
                                                                 const std::string& name) {
    const std::string& computer = target.computer;
    // Each name gets a fresh manager made for listing only.
    std::unique_ptr<svc::ServiceManager> m = factory_(target);
    if (!m) {
        Log(item, computer, name, EINVAL, "not restarted: not a computer name");
        return std::nullopt;
    }
    if (!m->Connect()) {
        Log(item, computer, name, ECONNREFUSED,
            WithReason("the service manager was not reached", m->LastError()));
        return std::nullopt;
    }
    std::optional<std::string> found;
    const bool listed = m->Enumerate([&](const svc::ServiceEntry& e) {
        // Returning false ends the enumeration, so the first matching entry it gives wins;
        // matching ignores case, on either field.
        if (ini::EqualNoCase(e.name, name) || ini::EqualNoCase(e.displayName, name)) found = e.name;
        return !found;
    });
    // A key that was found is returned even when the listing reports a failure.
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

void CActionRestartService::RestartService(const ConfigNode& item, const ServiceTarget& listed,
                                           const std::string& key) {
    const std::string& computer = listed.computer;
    // A copy with control set is made, so the list-only target the caller passed is left as it
    // was.
    ServiceTarget target = listed;
    target.control = true;
    std::unique_ptr<svc::ServiceManager> m = factory_(target);
    if (!m || !m->Connect()) {
        Log(item, computer, key, ECONNREFUSED,
            WithReason("the service manager was not opened", m ? m->LastError() : ""));
        return;
    }
    Clock::get().sleepMs(kOpenPauseMs);
    if (!m->OpenService(key)) {
        Log(item, computer, key, ENOENT,
            WithReason("the service could not be opened", m->LastError()));
        return;
    }
    // A refused stop is logged but the start is still tried.
    if (m->Stop())
        WaitWhile(*m, [&m](uint32_t s) { return m->StillStopping(s); });
    else
        Log(item, computer, key, EPERM, "stop refused: " + m->LastError());
    // A stop of the service between the two steps leaves the restarted service stopped.
    if (ActionStopping()) return;
    if (m->Start())
        WaitWhile(*m, [](uint32_t s) { return s == svc::kStateStartPending; });
    else
        Log(item, computer, key, EPERM, "start refused: " + m->LastError());
}

void CActionRestartService::Log(const ConfigNode& item, const std::string& computer,
                                const std::string& service, int code, const std::string& text) {
    // The target reads, for example, service "cups" on srv.
    LogActionFailure(kActionName, item, "service \"" + service + "\" on " + computer, code, text);
}

} // namespace wdl
