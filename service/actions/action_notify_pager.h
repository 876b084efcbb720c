// CActionNotifyPager: dials a pager number through a modem when an item
// fails or recovers. Only the dial command goes out: the number carries
// whatever digits the paging service expects. The call is held 30 seconds
// so that it can be set up, then the port's close hangs up.
#pragma once

#include "config/globals.h"
#include "platform/serial_port.h"
#include "service/actions/action.h"

#include <memory>
#include <string>

namespace wdl {

inline constexpr uint64_t kPagerCallMs = 30'000;

class CActionNotifyPager : public CActionBase {
  public:
    explicit CActionNotifyPager(ConfigStore& store) : CActionBase(store) {}

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    void Dial(const ConfigNode& item, const std::string& command);

    PagerSettings settings_;
    std::unique_ptr<serial::SerialPort> port_; // made at the first dial
};

// "ATD", "P" (pulse) or "T" (tone), the prefix and the number, with control
// characters of the prefix and the number left out.
std::string DialCommand(bool pulse, const std::string& prefix, const std::string& number);

} // namespace wdl
