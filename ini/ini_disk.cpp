#include "ini/ini_disk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace wdl::ini {

namespace {

// Larger files are not INI files of ours; refusing them keeps the 32-bit
// offsets of the parser safe.
constexpr off_t kMaxFileSize = 1024L * 1024 * 1024;
constexpr size_t kMaxCacheEntries = 32;
// Parses of big history files must not pile up in a long-running service.
constexpr size_t kMaxCacheBytes = 256u * 1024 * 1024;
// File times come from the kernel's coarse clock. A file changed again within
// the same tick keeps its time stamp, and a new file may even reuse the inode
// number and size of the one it replaced. A parse is therefore only kept when
// the file was last changed more than a tick before the read began: any later
// change then carries a later time stamp. Files are read again only during
// those few milliseconds after a change.
int64_t racyWindowNs() {
    static const int64_t window = [] {
        timespec res{0, 10'000'000};
        clock_getres(CLOCK_REALTIME_COARSE, &res);
        return 2 * (int64_t(res.tv_sec) * 1'000'000'000 + res.tv_nsec) + 1'000'000;
    }();
    return window;
}

struct CacheKey {
    dev_t dev;
    ino_t ino;
    bool operator==(const CacheKey& o) const { return dev == o.dev && ino == o.ino; }
};
struct CacheKeyHash {
    size_t operator()(const CacheKey& k) const {
        return std::hash<uint64_t>()(uint64_t(k.dev) * 1000003u ^ uint64_t(k.ino));
    }
};
struct CacheEntry {
    off_t size;
    timespec mtime;
    std::shared_ptr<const IniFile> file;
    uint64_t lastUse;
    size_t bytes;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<CacheKey, CacheEntry, CacheKeyHash> entries;
    uint64_t useCounter = 0;
    size_t bytes = 0;

    void erase(decltype(entries)::iterator it) {
        bytes -= it->second.bytes;
        entries.erase(it);
    }
};

Cache& cache() {
    static Cache* c = new Cache; // never destroyed: threads may read at exit
    return *c;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t toNs(const timespec& t) {
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::shared_ptr<const IniFile> lookup(const struct stat& st) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find({st.st_dev, st.st_ino});
    if (it == c.entries.end()) return nullptr;
    if (it->second.size != st.st_size || !sameTime(it->second.mtime, st.st_mtim)) {
        c.erase(it);
        return nullptr;
    }
    it->second.lastUse = ++c.useCounter;
    return it->second.file;
}

void store(const struct stat& st, std::shared_ptr<const IniFile> file) {
    const size_t bytes = file->footprint();
    if (bytes > kMaxCacheBytes) return;
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (auto it = c.entries.find({st.st_dev, st.st_ino}); it != c.entries.end()) c.erase(it);
    while (!c.entries.empty() &&
           (c.entries.size() >= kMaxCacheEntries || c.bytes + bytes > kMaxCacheBytes)) {
        auto oldest = c.entries.begin();
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        c.erase(oldest);
    }
    c.entries.emplace(CacheKey{st.st_dev, st.st_ino},
                      CacheEntry{st.st_size, st.st_mtim, std::move(file), ++c.useCounter, bytes});
    c.bytes += bytes;
}

// Reads the whole file; `st` is the status of the open file, so the content
// and the key it is cached under belong together.
LoadResult readParse(const std::string& path, std::shared_ptr<const IniFile>& file,
                     struct stat& st) {
    // Non-blocking, so that a FIFO put in a file's place cannot hang the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? LoadResult::Missing : LoadResult::Failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        ::close(fd);
        return LoadResult::Failed;
    }
    std::string data;
    data.resize(size_t(st.st_size));
    size_t got = 0;
    char tail[4096];
    while (true) {
        // Once the size fstat gave is in, the rest (a file that grew since)
        // is read through a small buffer: growing the string to find the
        // end would copy the whole file and hold it twice for a moment.
        const bool full = got >= data.size();
        ssize_t r =
            full ? ::read(fd, tail, sizeof tail) : ::read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            return LoadResult::Failed;
        }
        if (r == 0) break;
        if (full) data.append(tail, size_t(r));
        got += size_t(r);
        if (got > size_t(kMaxFileSize)) {
            ::close(fd);
            return LoadResult::Failed;
        }
    }
    ::close(fd);
    data.resize(got);
    file = IniFile::Parse(std::move(data));
    return LoadResult::Ok;
}

} // namespace

LoadResult Load(const std::string& path, std::shared_ptr<const IniFile>& file, struct stat* out) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        if (auto hit = lookup(st)) {
            file = std::move(hit);
            if (out) *out = st;
            return LoadResult::Ok;
        }
    }
    timespec start;
    clock_gettime(CLOCK_REALTIME, &start);
    LoadResult r = readParse(path, file, st);
    if (r != LoadResult::Ok) return r;
    if (out) *out = st;
    if (toNs(st.st_mtim) < toNs(start) - racyWindowNs()) store(st, file);
    return r;
}

LoadResult LoadUncached(const std::string& path, std::shared_ptr<const IniFile>& file) {
    struct stat st;
    return readParse(path, file, st);
}

void Forget(const struct stat& st) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (auto it = c.entries.find({st.st_dev, st.st_ino}); it != c.entries.end()) c.erase(it);
}

void ForgetAll() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.entries.clear();
    c.bytes = 0;
}

std::string LockPathFor(const std::string& path) {
    return path + ".lock";
}

FileLock::FileLock(const std::string& path) {
    // Read-only is enough for flock, and lets a user who may write the data
    // file lock it even when another user created the lock file.
    fd_ = ::open(LockPathFor(path).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

namespace {

// Small pieces gather in the buffer; a big one (an untouched range of the old
// file) goes straight to the file. The first failed write stops the rest.
class FileSink : public ByteSink {
  public:
    explicit FileSink(int fd) : fd_(fd) { buffer_.reserve(kBufferSize); }
    void put(std::string_view bytes) override {
        if (buffer_.size() + bytes.size() > kBufferSize) flush();
        if (bytes.size() >= kBufferSize)
            writeAll(bytes);
        else
            buffer_.append(bytes);
    }
    bool finish() {
        flush();
        return ok_;
    }

  private:
    static constexpr size_t kBufferSize = 64 * 1024;

    void flush() {
        writeAll(buffer_);
        buffer_.clear();
    }
    void writeAll(std::string_view bytes) {
        while (ok_ && !bytes.empty()) {
            ssize_t w = ::write(fd_, bytes.data(), bytes.size());
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                ok_ = false;
            else
                bytes.remove_prefix(size_t(w));
        }
    }

    int fd_;
    bool ok_ = true;
    std::string buffer_;
};

} // namespace

bool ReplaceFile(const std::string& path, const std::function<void(ByteSink&)>& fill,
                 const struct stat* old) {
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        // 0666 lets the umask decide the mode of a new file, as for any file.
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    FileSink sink(fd);
    try {
        fill(sink);
    } catch (...) {
        // Out of memory while putting the content together: nothing is
        // replaced and no temporary file is left behind.
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    bool ok = sink.finish();
    if (ok && old) {
        if (::fchmod(fd, old->st_mode & 07777) != 0) ok = false;
        // Only root can hand a file to another owner; others keep theirs.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid())
            (void)!::fchown(fd, old->st_uid, old->st_gid);
    }
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool ReplaceFile(const std::string& path, std::string_view content, const struct stat* old) {
    return ReplaceFile(
        path, [content](ByteSink& out) { out.put(content); }, old);
}

} // namespace wdl::ini
