// WOL: wakes a computer on the local network by broadcasting a magic packet
// for its adapter's MAC address. The socket engine serves only for the last
// error.
#pragma once

#include "automation/dispatch_object.h"
#include "socket/xsocket.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace wdl::tethra {

class WOL : public automation::DispatchObject {
  public:
    static constexpr const char* kClsid = "{60AE99AD-6DF0-4ACE-A37D-D93320236DCF}";
    static constexpr const char* kIid = "{D596C2C5-29B3-47F4-AD2A-A4275CC54DE2}";
    static constexpr uint16_t kPort = 5005;
    static constexpr int kRepeats = 5;
    static constexpr uint32_t kPauseMs = 200;
    static constexpr size_t kPacketSize = 102;
    using Mac = std::array<uint8_t, 6>;

    WOL();

    std::string Version() const { return "2.1"; }
    int32_t LastError() const { return engine_.LastError(); }
    // A null address does nothing.
    void WakeUp(const char* macAddress);

    // Six two-digit hexadecimal fields separated by "-", ":" or blanks.
    static std::optional<Mac> ParseMac(const std::string& text);
    static std::array<uint8_t, kPacketSize> MagicPacket(const Mac& mac);

  private:
    CXSocket engine_;
};

} // namespace wdl::tethra
