// Terminals for the network message tests: ptys the test opens, read back
// from their master side, and utmp records that list them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace wdl::test {

// A pty the test owns: the master reads what reaches the terminal.
struct TestTerminal {
    explicit TestTerminal(mode_t mode) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(master, 0);
        ::grantpt(master);
        ::unlockpt(master);
        path = ::ptsname(master);
        // Kept open, so the master never sees a hang-up; raw, so the bytes
        // arrive as written.
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::fchmod(slave, mode);
    }
    ~TestTerminal() {
        ::close(slave);
        ::close(master);
    }
    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    std::string Line() const { return path.substr(5); } // below /dev
    // What has arrived, once nothing more comes for 300 ms.
    std::string Read() const {
        std::string out;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 300) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, size_t(n));
        }
        return out;
    }
    int master = -1, slave = -1;
    std::string path;
};

inline std::string CurrentUser() {
    passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "";
}

// One utmp record, as the file holds it.
inline std::string UtmpRecord(short type, const std::string& user, const std::string& line) {
    utmp u{};
    u.ut_type = type;
    std::strncpy(u.ut_user, user.c_str(), sizeof u.ut_user);
    std::strncpy(u.ut_line, line.c_str(), sizeof u.ut_line);
    return std::string(reinterpret_cast<const char*>(&u), sizeof u);
}

} // namespace wdl::test
