// A serial port with the operations a modem dialler needs: settings first,
// then open, write, close. Port N is the device the registry value "COM<N>"
// of HKEY_LOCAL_MACHINE\Software\Orvanta\Wardline\SerialPorts names, else
// /dev/ttyS<N-1>. The port is opened for us alone (TIOCEXCL: a port in use
// fails), raw 8N1, without waiting for a carrier, and drops DTR when it is
// closed, which makes the modem hang up.
#pragma once

#include <string>

namespace wdl::serial {

inline constexpr const char* kSerialPortsKey = "Software\\Orvanta\\Wardline\\SerialPorts";

// The device of port `number`; "" for a number below 1.
std::string PortDevice(int number);

class SerialPort {
  public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void SetPort(int number) { port_ = number; }
    void SetBaudRate(int baud) { baud_ = baud; }
    void SetHardwareFlowControl(int on) { hw_ = on != 0; }
    void SetSoftwareFlowControl(int on) { sw_ = on != 0; }

    // Opens the port with the settings made; LastError 0 or an errno value
    // (EINVAL for a speed termios does not know or a port below 1).
    void Open();
    // Writes the text and a CR (modems act on a command at its CR), giving
    // up after `timeoutMs`; LastError as for Open.
    void WriteString(const std::string& text, int timeoutMs = 2000);
    void Close();
    int LastError() const { return lastError_; }
    bool IsOpen() const { return fd_ >= 0; }

  private:
    int port_ = 1;
    int baud_ = 19200;
    bool hw_ = false, sw_ = false;
    int fd_ = -1;
    int lastError_ = 0;
};

} // namespace wdl::serial
