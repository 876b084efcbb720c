// Status reports to the service manager. Under systemd (NOTIFY_SOCKET set)
// the fields go out through sd_notify ("READY=1", "STOPPING=1", "STATUS=...");
// without a service manager there is nobody to tell and the report succeeds.
// Tests replace the notifier with StatusNotifier::set.
#pragma once

#include <string>

namespace wdl {

class StatusNotifier {
  public:
    virtual ~StatusNotifier() = default;
    // `fields` are newline-separated "KEY=value" assignments. 0 on success
    // (also when there is no service manager), -1 when sending failed.
    virtual int Notify(const std::string& fields) = 0;

    static StatusNotifier& get();
    static void set(StatusNotifier* notifier); // nullptr restores sd_notify
};

class SdStatusNotifier : public StatusNotifier {
  public:
    int Notify(const std::string& fields) override;
};

} // namespace wdl
