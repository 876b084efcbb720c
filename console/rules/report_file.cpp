/*
 * Writes a rendered report to a fresh private file for the browser, and turns a picked day range
 * into a report window. WriteReportFile creates the file with mkstemps and writes until every byte
 * is out. On a write or close failure it removes the file, and on every path through it `path`
 * names the directory or file it worked on.
 */
#include "console/rules/report_file.h"

#include "console/report/availability.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wdl::console {

bool WriteReportFile(const std::string& dir, const std::string& html, std::string& path,
                     std::string& error) {
    std::string name = dir;
    if (name.empty() || name.back() != '/') name += '/';
    name += "filXXXXXX.htm";
    // The 4 is the length of ".htm", so mkstemps replaces only the six X characters before it.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        error = std::strerror(errno);
        path = dir;
        return false;
    }
    // mkstemps already makes 0600; say so for a umask-independent reading.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    size_t done = 0;
    while (done < html.size()) {
        const ssize_t n = ::write(fd, html.data() + done, html.size() - done);
        // A write interrupted by a signal is retried, and a write that puts out zero bytes is
        // reported as EIO.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(name.c_str());
            path = name;
            return false;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(name.c_str());
        path = name;
        return false;
    }
    path = name;
    return true;
}

ReportWindow WindowOfDays(int fromYear, int fromMonth, int fromDay, int toYear, int toMonth,
                          int toDay) {
    return {report::DayStart(fromYear, fromMonth, fromDay), report::DayEnd(toYear, toMonth, toDay)};
}

} // namespace wdl::console
