// One service per installation root. Two services writing the same result,
// log and history files would corrupt each other's work, so the service holds
// an exclusive lock on a file in the root for as long as it runs. The kernel
// drops the lock when the process ends, however it ends.
#pragma once

#include <memory>
#include <string>

namespace wdl {

inline constexpr const char* kRootLockFile = "wdlsrvc.lock";

class RootLock {
  public:
    // Takes the lock on `root`; on failure returns null and says why in
    // `why` (another service holds it, or the lock file cannot be made).
    static std::unique_ptr<RootLock> Acquire(const std::string& root, std::string& why);
    ~RootLock();
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;

  private:
    RootLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

} // namespace wdl
