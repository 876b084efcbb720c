// The service control manager of a computer: list its services and query the
// state of one. This computer's services are systemd units reached over
// sd-bus; other computers would be reached through the Windows
// service-control protocol (see OpenRemoteServiceManager).
//
// One manager per check: the connection is made by Connect and closed with
// the object. States are the Windows service states, so the texts of the
// Service check and the restart action apply on every platform:
//   1 stopped, 2 start pending, 3 stop pending, 4 running,
//   5 continue pending, 6 pause pending, 7 paused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/smb_client.h"

namespace wdl::svc {

inline constexpr uint32_t kStateStopped = 1;
inline constexpr uint32_t kStateStartPending = 2;
inline constexpr uint32_t kStateStopPending = 3;
inline constexpr uint32_t kStateRunning = 4;
inline constexpr uint32_t kStateContinuePending = 5;
inline constexpr uint32_t kStatePausePending = 6;
inline constexpr uint32_t kStatePaused = 7;

struct ServiceEntry {
    std::string name;        // the internal name (a unit name for systemd)
    std::string displayName; // the display name (a unit's Description)
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    // Opens the manager. False when the computer cannot be reached.
    virtual bool Connect() = 0;
    // Calls `visit` for every service, in name order, until it returns
    // false. False when the list could not be read.
    virtual bool Enumerate(const std::function<bool(const ServiceEntry&)>& visit) = 0;
    // Opens one service by its internal name; false when there is none.
    virtual bool OpenService(const std::string& name) = 0;
    // The current state of the opened service; false when it cannot be read.
    virtual bool QueryState(uint32_t& state) = 0;
    // Ask the opened service to stop or to start; false when the manager
    // refused (LastError says why). A manager that cannot change services
    // refuses both.
    virtual bool Stop() { return false; }
    virtual bool Start() { return false; }
    // After an accepted Stop: whether `state` means the stop is still under
    // way (a Windows service reports stop pending until it is down).
    virtual bool StillStopping(uint32_t state) const { return state == kStateStopPending; }
    virtual std::string LastError() const { return "this manager cannot stop or start services"; }
};

// Systemd over the system bus (DBUS_SYSTEM_BUS_ADDRESS is honoured).
std::unique_ptr<ServiceManager> OpenLocalServiceManager();

// The service manager of another computer over svcctl, with `account` or
// anonymously. With `control` the manager and its services are opened with
// all access, so Stop and Start work for an administrator's account (and
// Connect fails for any other); without it only listing and status.
std::unique_ptr<ServiceManager> OpenRemoteServiceManager(const std::string& server,
                                                         std::optional<smb::Account> account,
                                                         bool control = false);

// How the unit states map onto service states; 0 for a state without one.
uint32_t MapUnitState(const std::string& activeState, const std::string& freezerState);

} // namespace wdl::svc
