/*
 * Implements the local ServiceManager over systemd's D-Bus API. Connect opens the system bus;
 * OpenService then resolves a unit name either to a loaded unit's object path or, when systemd has
 * not loaded it, to a unit that exists only as an installed file. QueryState, Stop and Start act
 * on that choice: a file-only unit reads as stopped, stopping it succeeds without a bus call, and
 * starting it switches to the loaded path once GetUnit answers. Enumerate merges loaded service
 * units and installed unit files into one name-sorted map, and MapUnitState translates systemd's
 * active and freezer states into the Windows service states.
 */
#include "platform/service_manager.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <map>

namespace wdl::svc {

namespace {

constexpr const char* kBusName = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerIface = "org.freedesktop.systemd1.Manager";
constexpr const char* kUnitIface = "org.freedesktop.systemd1.Unit";
constexpr const char* kNoSuchUnit = "org.freedesktop.systemd1.NoSuchUnit";
// Ten seconds in the microseconds sd-bus expects; Connect sets it once on the connection, so it
// bounds each later method call and property read.
constexpr uint64_t kCallTimeoutUsec = 10'000'000;
constexpr const char* kServiceSuffix = ".service";

// Compares the last strlen(suffix) characters, and a string shorter than the suffix is false
// before any compare. Example: "cron.service" ends with ".service", "cron" does not.
bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Frees an sd-bus message and error at scope exit.
struct Reply {
    // Both members start empty, so the destructor can run even when the call never filled them.
    sd_bus_message* msg = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~Reply() {
        sd_bus_message_unref(msg);
        sd_bus_error_free(&error);
    }
};

class SystemdServiceManager : public ServiceManager {
  public:
    // The connection made by Connect is flushed, closed and released with the object, matching the
    // one-manager-per-check rule.
    ~SystemdServiceManager() override { sd_bus_flush_close_unref(bus_); }

    // Fails only when the system bus cannot be opened.
    bool Connect() override {
        if (sd_bus_open_system(&bus_) < 0) return false;
        sd_bus_set_method_call_timeout(bus_, kCallTimeoutUsec);
        return true;
    }

    bool Enumerate(const std::function<bool(const ServiceEntry&)>& visit) override {
        // The map sorts by unit name, which gives Enumerate its name order, and merges units that
        // appear in both lists.
        std::map<std::string, std::string> services; // name -> description
        // ListUnits runs first so loaded units bring their descriptions; ListUnitFiles then adds
        // only names not yet present, so an installed but unloaded "foo.service" gets an empty
        // description.
        if (!ListUnits(services) || !ListUnitFiles(services)) return false;
        // Stopping early because visit returned false still counts as success.
        for (const auto& [name, description] : services)
            if (!visit(ServiceEntry{name, description})) break;
        return true;
    }

    bool OpenService(const std::string& name) override {
        // State from an earlier OpenService is reset first, so a failed open leaves no stale path
        // or file-only flag.
        fileOnly_ = false;
        path_.clear();
        name_ = name;
        Reply r;
        int rc = sd_bus_call_method(bus_, kBusName, kManagerPath, kManagerIface, "GetUnit",
                                    &r.error, &r.msg, "s", name.c_str());
        // GetUnit only knows loaded units, so a NoSuchUnit error falls back to the installed unit
        // files; any other bus error fails the open.
        if (rc < 0) {
            // A unit that is installed but not loaded is stopped.
            if (!sd_bus_error_has_name(&r.error, kNoSuchUnit)) return false;
            std::map<std::string, std::string> files;
            // A name with no installed file, or a template, is reported as no service.
            if (!ListUnitFiles(files) || !files.count(name)) return false;
            fileOnly_ = true;
            return true;
        }
        const char* path = nullptr;
        // The reply carries the unit's object path, from which QueryState reads properties.
        if (sd_bus_message_read(r.msg, "o", &path) < 0 || !path) return false;
        path_ = path;
        return true;
    }

    bool QueryState(uint32_t& state) override {
        if (fileOnly_) {
            state = kStateStopped;
            return true;
        }
        // An empty path means no service has been opened.
        if (path_.empty()) return false;
        std::string active;
        if (!GetString("ActiveState", active)) return false;
        std::string freezer;
        // Older managers have no freezer: such a unit is never frozen.
        if (active == "active" || active == "reloading") GetString("FreezerState", freezer);
        // A failed FreezerState read leaves freezer empty, which maps to running. Example:
        // "active" with "frozen" gives kStatePaused (7); "activating" gives kStateStartPending
        // whatever the freezer says.
        state = MapUnitState(active, freezer);
        return true;
    }

    // "replace": a job already queued for the unit gives way to ours.
    bool Stop() override {
        // A unit that is not loaded is not running.
        if (fileOnly_) return true;
        // Job records the bus error in lastError_ when systemd refuses.
        return Job("StopUnit");
    }

    bool Start() override {
        // StartUnit is addressed by name, not path, so it is sent the same way for loaded and
        // file-only units.
        if (!Job("StartUnit")) return false;
        if (fileOnly_) {
            // Loaded now: its state comes from the unit from here on.
            Reply r;
            const char* path = nullptr;
            // If this lookup fails the start still counts as accepted; fileOnly_ stays set, so
            // QueryState keeps reporting stopped until a later OpenService.
            if (sd_bus_call_method(bus_, kBusName, kManagerPath, kManagerIface, "GetUnit", &r.error,
                                   &r.msg, "s", name_.c_str()) >= 0 &&
                sd_bus_message_read(r.msg, "o", &path) >= 0 && path) {
                path_ = path;
                fileOnly_ = false;
            }
        }
        return true;
    }

    // A queued stop job leaves the unit "active" at first: it is down only
    // when inactive or failed, or a start would find it still running.
    bool StillStopping(uint32_t state) const override { return state != kStateStopped; }

    std::string LastError() const override { return lastError_; }

  private:
    // Sends a Manager job method with the unit name and mode "replace". On failure lastError_
    // becomes "<error name>: <message>", with an empty name and "no answer" used when the error
    // carries none.
    bool Job(const char* method) {
        Reply r;
        if (sd_bus_call_method(bus_, kBusName, kManagerPath, kManagerIface, method, &r.error,
                               &r.msg, "ss", name_.c_str(), "replace") >= 0)
            return true;
        lastError_ = std::string(r.error.name ? r.error.name : "") + ": " +
                     (r.error.message ? r.error.message : "no answer");
        return false;
    }

    // Reads one string property of the opened unit; the bus error is freed at once because only
    // success matters. The text sd-bus returns is caller-owned heap memory, freed after copying.
    bool GetString(const char* property, std::string& value) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* text = nullptr;
        int rc = sd_bus_get_property_string(bus_, kBusName, path_.c_str(), kUnitIface, property,
                                            &error, &text);
        sd_bus_error_free(&error);
        if (rc < 0 || !text) return false;
        value = text;
        free(text);
        return true;
    }

    // Every loaded unit comes as a ten-field struct; all fields are read to advance, but only name
    // and description are kept, and only for names ending in ".service".
    bool ListUnits(std::map<std::string, std::string>& services) {
        Reply r;
        if (sd_bus_call_method(bus_, kBusName, kManagerPath, kManagerIface, "ListUnits", &r.error,
                               &r.msg, "") < 0)
            return false;
        if (sd_bus_message_enter_container(r.msg, 'a', "(ssssssouso)") < 0) return false;
        for (;;) {
            const char *name, *description, *load, *active, *sub, *following, *path, *jobType,
                *jobPath;
            uint32_t jobId;
            int rc = sd_bus_message_read(r.msg, "(ssssssouso)", &name, &description, &load, &active,
                                         &sub, &following, &path, &jobId, &jobType, &jobPath);
            // A negative result is a malformed reply; zero marks the end of the array.
            if (rc < 0) return false;
            if (rc == 0) break;
            std::string unit = name;
            if (EndsWith(unit, kServiceSuffix)) services[unit] = description;
        }
        return sd_bus_message_exit_container(r.msg) >= 0;
    }

    // Adds the installed service units that are not loaded; templates
    // ("x@.service") name no service of their own.
    bool ListUnitFiles(std::map<std::string, std::string>& services) {
        Reply r;
        if (sd_bus_call_method(bus_, kBusName, kManagerPath, kManagerIface, "ListUnitFiles",
                               &r.error, &r.msg, "") < 0)
            return false;
        if (sd_bus_message_enter_container(r.msg, 'a', "(ss)") < 0) return false;
        for (;;) {
            const char *path, *fileState;
            int rc = sd_bus_message_read(r.msg, "(ss)", &path, &fileState);
            if (rc < 0) return false;
            if (rc == 0) break;
            // The first field is the unit file's full path. Example:
            // "/usr/lib/systemd/system/ssh.service" becomes "ssh.service".
            std::string unit = path;
            if (auto slash = unit.rfind('/'); slash != std::string::npos)
                unit = unit.substr(slash + 1);
            // Example: "getty@.service" ends with both suffixes and is skipped.
            if (!EndsWith(unit, kServiceSuffix) || EndsWith(unit, "@.service")) continue;
            // emplace keeps a description already added by ListUnits.
            services.emplace(unit, std::string());
        }
        return sd_bus_message_exit_container(r.msg) >= 0;
    }

    sd_bus* bus_ = nullptr;
    std::string name_;
    // Empty together with fileOnly_ false means no unit is open.
    std::string path_;
    std::string lastError_;
    // True while the opened unit exists only as an installed file, not as a loaded unit.
    bool fileOnly_ = false;
};

} // namespace

// Freezer states count only for an active or reloading unit; an ActiveState not listed here
// returns 0, which matches none of the service-state constants.
uint32_t MapUnitState(const std::string& activeState, const std::string& freezerState) {
    if (activeState == "active" || activeState == "reloading") {
        if (freezerState == "freezing") return kStatePausePending;
        if (freezerState == "frozen") return kStatePaused;
        if (freezerState == "thawing") return kStateContinuePending;
        return kStateRunning;
    }
    if (activeState == "activating") return kStateStartPending;
    if (activeState == "deactivating") return kStateStopPending;
    if (activeState == "inactive" || activeState == "failed") return kStateStopped;
    return 0;
}

// The manager is returned unconnected; Connect must succeed before any other call.
std::unique_ptr<ServiceManager> OpenLocalServiceManager() {
    return std::make_unique<SystemdServiceManager>();
}

} // namespace wdl::svc
