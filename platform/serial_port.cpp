/*
 * Drives a numbered serial port through a tty device. PortDevice maps the number to a device path,
 * and Open sets that device raw, with 8 data bits, no parity, one stop bit and the chosen flow
 * control. WriteString sends text plus a carriage return ("AT" goes out as "AT\r") within a time
 * limit. Each call leaves an errno value in lastError_, 0 on success, and fd_ is -1 while no port
 * is open.
 */
#include "platform/serial_port.h"

#include "platform/registry.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace wdl::serial {

namespace {

speed_t SpeedOf(int baud) {
    switch (baud) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        // B0 marks a rate outside this table; Open turns it into EINVAL.
        return B0;
    }
}

} // namespace

std::string PortDevice(int number) {
    if (number < 1) return {};
    const std::string name = "COM" + std::to_string(number);
    // A value named after the port (COM3 for 3) in the serial ports key overrides the default;
    // without one, port 3 becomes /dev/ttyS2.
    if (auto key = reg::RegKey::Open(reg::kLocalMachine, kSerialPortsKey, false)) {
        std::string device;
        if (key->GetString(name, device) && !device.empty()) return device;
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

SerialPort::~SerialPort() {
    Close();
}

void SerialPort::Open() {
    Close();
    const speed_t speed = SpeedOf(baud_);
    const std::string device = PortDevice(port_);
    if (speed == B0 || device.empty()) {
        lastError_ = EINVAL;
        return;
    }
    // O_NONBLOCK makes the writes in WriteString return EAGAIN instead of blocking. O_NOCTTY keeps
    // the port from becoming the controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastError_ = errno;
        return;
    }
    termios t{};
    // TIOCEXCL refuses further opens of the device while this descriptor holds it.
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &t) != 0) {
        lastError_ = errno ? errno : ENOTTY;
        ::close(fd);
        return;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the carrier line, and HUPCL drops the modem control lines on the last close.
    t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
    if (hw_) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (sw_) t.c_iflag |= IXON | IXOFF;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &t) != 0) {
        lastError_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
    lastError_ = 0;
}

void SerialPort::WriteString(const std::string& text, int timeoutMs) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return;
    }
    const std::string line = text + "\r";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            lastError_ = errno;
            return;
        }
        // Reached on EAGAIN or a zero-byte write: with timeoutMs 700 and 500 ms already spent,
        // poll waits at most 200 ms for room.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            lastError_ = ETIMEDOUT;
            return;
        }
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    lastError_ = 0;
}

void SerialPort::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace wdl::serial
