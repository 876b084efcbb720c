// How INI files meet the disk: reading through the per-process parse cache,
// the companion lock file that serialises read-modify-write, and the atomic
// replacement of a file by a new version.
#pragma once

#include "ini/ini_file.h"

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

namespace wdl::ini {

enum class LoadResult { Ok, Missing, Failed };

// The parsed file, from the cache while (device, inode, size, mtime) still
// match, else read and parsed afresh. `st` receives the file's status.
LoadResult Load(const std::string& path, std::shared_ptr<const IniFile>& file,
                struct stat* st = nullptr);
// Reads and parses without the cache (and without filling it).
LoadResult LoadUncached(const std::string& path, std::shared_ptr<const IniFile>& file);
// Forgets what the cache holds for this file (by its status).
void Forget(const struct stat& st);
void ForgetAll();

// An exclusive flock on "<path>.lock" for as long as the object lives. Each
// object opens the lock file anew, so it also serialises threads of one
// process (flock locks belong to the open file description).
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

std::string LockPathFor(const std::string& path);

// Writes a new file in the same directory and renames it over `path`, so
// readers see the old or the new file, never a part. `fill` puts the content
// into the sink, which writes it out through a small buffer: a big file is
// never held whole a second time. The new file keeps the mode (and, where
// allowed, the owner) of `old` when given.
bool ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& fill,
                 const struct stat* old);
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* old);

} // namespace wdl::ini
