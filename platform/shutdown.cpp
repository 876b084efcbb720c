/*
 * Announces and schedules a reboot through systemd-logind's Manager over sd-bus, and reads the
 * calling thread's capabilities. ScheduleReboot connects to the system bus or a given address,
 * then calls SetWallMessage and ScheduleShutdown in that order on one connection, keeping each
 * step's result apart so a refused wall message still lets the schedule run. Call builds, sends
 * and frees one method call; Failed turns an sd-bus code and an optional bus error into a
 * BusResult.
 */
#include "platform/shutdown.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace wdl::power {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// Five seconds per call, in microseconds.
constexpr uint64_t kCallTimeoutUsec = 5'000'000;

BusResult Failed(int r, const sd_bus_error* e) {
    BusResult out;
    // A non-negative r is replaced with -EIO, so a failed result always has a negative error.
    out.error = r < 0 ? r : -EIO;
    if (e && sd_bus_error_is_set(e))
        out.message = std::string(e->name ? e->name : "") + ": " + (e->message ? e->message : "");
    else
        out.message = std::strerror(-out.error);
    return out;
}

sd_bus* Connect(const std::string& address, BusResult& result) {
    sd_bus* bus = nullptr;
    int r = 0;
    // An empty address means the default system bus.
    if (address.empty()) {
        r = sd_bus_open_system(&bus);
    } else {
        // A bus of the caller's choosing and nothing else: a bad address
        // fails instead of falling back to the system bus.
        r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
    }
    if (r < 0) {
        // Also releases a bus that was created but failed to set up on the custom-address path.
        sd_bus_unref(bus);
        result = Failed(r, nullptr);
        return nullptr;
    }
    return bus;
}

// One Manager method with its arguments appended by `append`.
template <typename Append> BusResult Call(sd_bus* bus, const char* method, Append append) {
    sd_bus_message* m = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error e = SD_BUS_ERROR_NULL;
    int r = sd_bus_message_new_method_call(bus, &m, kLogind, kLogindPath, kManager, method);
    // Each step runs only after the previous succeeded, so r holds the first failure.
    if (r >= 0) r = append(m);
    if (r >= 0) r = sd_bus_call(bus, m, kCallTimeoutUsec, &e, &reply);
    BusResult out;
    // A successful call leaves out at its defaults: error 0 and an empty message.
    if (r < 0) out = Failed(r, &e);
    sd_bus_error_free(&e);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(m);
    return out;
}

} // namespace

// Uses capget with the version 3 layout, which spreads capabilities over two 32-bit words;
// CAP_TO_INDEX and CAP_TO_MASK pick CAP_SYS_BOOT's word and bit. A failed capget counts as not
// holding it.
bool HasRebootCapability() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0; // the calling thread
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_SYS_BOOT)].effective & CAP_TO_MASK(CAP_SYS_BOOT)) != 0;
}

RebootOutcome ScheduleReboot(const RebootRequest& request) {
    RebootOutcome out;
    sd_bus* bus = Connect(request.busAddress, out.connect);
    // Callers must check connect first: wall and schedule keep their zero defaults here.
    if (!bus) return out;
    out.wall = Call(bus, "SetWallMessage", [&](sd_bus_message* m) {
        // The true flag enables the wall message.
        return sd_bus_message_append(m, "sb", request.wallText.c_str(), 1);
    });
    out.schedule = Call(bus, "ScheduleShutdown", [&](sd_bus_message* m) {
        // ScheduleShutdown takes the kind "reboot" and the time as an unsigned 64-bit count of
        // wall-clock microseconds.
        return sd_bus_message_append(m, "st", "reboot", request.atUsec);
    });
    sd_bus_flush_close_unref(bus);
    return out;
}

} // namespace wdl::power
