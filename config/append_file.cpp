/*
 * Appends a record to a log file so that it always starts on a fresh line. AppendRecordLine opens
 * the file for appending and refuses anything but a regular file. It reads the last byte through a
 * second descriptor and puts CR LF, a single LF or nothing in front of the record before WriteAll
 * sends it. DescribeWriteProblem checks from the parent directory down to the file and names the
 * first obstacle.
 */
#include "config/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wdl {

namespace {

// Loops until every byte is out, retrying a write cut short by a signal. Returns 0, the errno, or
// EIO when write returns 0, so the loop cannot spin forever.
int WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errno : EIO;
        done += size_t(w);
    }
    return 0;
}

// Examples: "log.dat" gives ".", "/log.dat" gives "/", and "/var/x/log.dat" gives "/var/x".
std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int AppendRecordLine(const std::string& path, const std::string& line) {
    // Non-blocking: a FIFO in the log's place must not hold the writer.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return errno;
    struct stat st;
    // A non-regular file, such as a FIFO opened without blocking, is closed and reported as
    // EINVAL, so nothing is written there.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    std::string out;
    if (st.st_size > 0) {
        // The last byte, through a second descriptor: ours is write-only.
        int rd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        char last = '\n';
        if (rd >= 0) {
            // A read that fails, or a file that cannot be opened for reading, counts as an ended
            // line, so no break is added.
            if (::pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
            ::close(rd);
        }
        // A lone CR is a CR LF cut in half: completing it ends the line.
        if (last == '\r')
            out = "\n";
        else if (last != '\n')
            out = "\r\n";
    }
    out += line;
    int err = WriteAll(fd, out);
    // A close error is returned only when the write itself succeeded, so the first failure is the
    // one reported.
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

std::string DescribeWriteProblem(const std::string& path) {
    const std::string dir = ParentOf(path);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir + ": " + std::strerror(ENOTDIR);
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return path + ": " + std::strerror(EISDIR);
        if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
        if (::access(path.c_str(), W_OK) != 0) return path + ": " + std::strerror(errno);
    } else if (::access(dir.c_str(), W_OK) != 0) {
        return dir + ": " + std::strerror(errno);
    }
    return path + ": cannot be written";
}

} // namespace wdl
