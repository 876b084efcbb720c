/*
 * Sends Wake-on-LAN magic packets as UDP broadcasts. WakeUp parses the MAC text with ParseMac,
 * builds the 102-byte packet with MagicPacket and broadcasts it five times, 200 ms apart. The
 * CXSocket member serves only to hold the last error.
 */
#include "socket/wol_object.h"

#include "platform/clock.h"
#include "platform/winsock_error.h"
#include "socket/dispatch_args.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace wdl::tethra {

using namespace automation;

WOL::WOL() : DispatchObject("WOL") {
    AddProperty(0x1, "Version", [this](Variant& r) { return r = Variant(Version()), S_OK; });
    AddProperty(0x3, "LastError", [this](Variant& r) { return r = Variant(LastError()), S_OK; });
    AddMethod(0x4, "WakeUp", [this](Args& a, Variant&) {
        std::string mac;
        bool present = ArgString(a, 0, mac);
        WakeUp(present ? mac.c_str() : nullptr);
        return S_OK;
    });
}

std::optional<WOL::Mac> WOL::ParseMac(const std::string& text) {
    std::string s = text;
    std::replace(s.begin(), s.end(), '-', ' ');
    std::replace(s.begin(), s.end(), ':', ' ');
    // After the separators become blanks, "01-23-45-67-89-AB" has 17 characters and five blanks,
    // and fields start at offsets 0, 3, 6, 9, 12 and 15.
    if (s.size() != 17 || std::count(s.begin(), s.end(), ' ') != 5) return std::nullopt;
    // Only the length and the separators are checked: a field that is not
    // hexadecimal reads as far as its digits go.
    Mac mac{};
    for (size_t i = 0; i < mac.size(); ++i) {
        std::string field = s.substr(i * 3, 2);
        mac[i] = uint8_t(std::strtoul(field.c_str(), nullptr, 16));
    }
    return mac;
}

std::array<uint8_t, WOL::kPacketSize> WOL::MagicPacket(const Mac& mac) {
    std::array<uint8_t, kPacketSize> packet{};
    // The packet is six 0xFF bytes followed by sixteen copies of the address: 6 + 16 × 6 = 102
    // bytes.
    std::fill(packet.begin(), packet.begin() + 6, 0xFF);
    for (size_t i = 0; i < 16; ++i)
        std::copy(mac.begin(), mac.end(), packet.begin() + 6 + i * 6);
    return packet;
}

void WOL::WakeUp(const char* macAddress) {
    // A null address leaves LastError as it was.
    if (!macAddress) return;
    std::optional<Mac> mac = ParseMac(macAddress);
    // An address that does not parse is reported as a missing argument, without any socket being
    // opened.
    if (!mac) {
        engine_.SetLastError(kErrMissingArgument);
        return;
    }
    engine_.ResetLastError();

    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        engine_.SetLastError(SetLastSocketErrorFromErrno());
        return;
    }
    auto fail = [&] { engine_.SetLastError(SetLastSocketErrorFromErrno()); };
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Broadcast sends need SO_BROADCAST. The bind uses port 0, so the system picks the local port.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        fail();
    } else {
        const auto packet = MagicPacket(*mac);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        to.sin_port = htons(kPort);
        for (int i = 0; i < kRepeats; ++i) {
            ssize_t n = ::sendto(fd, packet.data(), packet.size(), 0,
                                 reinterpret_cast<sockaddr*>(&to), sizeof to);
            if (n != ssize_t(packet.size())) {
                fail();
                break;
            }
            // The pause also follows the last packet, so a full run takes about one second. A
            // short or failed send records the error and stops the repeats, and the socket is
            // closed on every path after it was opened.
            Clock::get().sleepMs(kPauseMs);
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace wdl::tethra
