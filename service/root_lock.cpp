#include "service/root_lock.h"

#include "config/config_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wdl {

std::unique_ptr<RootLock> RootLock::Acquire(const std::string& root, std::string& why) {
    std::string path = BuildPath(root, kRootLockFile);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = "cannot create the lock file " + path + ": " + strerror(errno);
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        // The holder wrote its process id into the file; name it if we can.
        char buf[32] = {};
        ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
        std::string holder = n > 0 ? std::string(buf, size_t(n)) : std::string();
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r'))
            holder.pop_back();
        close(fd);
        if (err == EWOULDBLOCK) {
            why = "another wdlsrvc" + (holder.empty() ? std::string() : " (pid " + holder + ")") +
                  " is already running on the installation root " + root;
        } else {
            why = "cannot lock " + path + ": " + strerror(err);
        }
        return nullptr;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The process id is only a courtesy for the message above.
    }
    return std::unique_ptr<RootLock>(new RootLock(fd, path));
}

RootLock::~RootLock() {
    // The file stays: removing it would let a second service lock a fresh
    // file of the same name while a third still holds the old one.
    if (ftruncate(fd_, 0) != 0) {
        // Nothing to do: the lock goes with the descriptor either way.
    }
    close(fd_);
}

} // namespace wdl
