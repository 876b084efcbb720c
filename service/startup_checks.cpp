/*
 * Start-up probes of the installation; each returns a reason naming the file and the errno text
 * instead of ending the service itself. RegistryFileProblem and RawSocketProblem only report a
 * problem, CheckTreeFile refuses a tree file that cannot be used, and PrepareRootFolders creates
 * the missing data folders below the root.
 */
#include "service/startup_checks.h"

#include "config/config_store.h"
#include "platform/registry.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wdl {

namespace {

// Parents before children.
const char* const kRootFolders[] = {"server",
                                    "server/cfg",
                                    "server/res",
                                    kHistoryDirRel,
                                    "server/ctrl",
                                    kLogsDirRel,
                                    "server/scripts",
                                    kMonitorScriptsDirRel,
                                    kActionScriptsDirRel,
                                    kSavedConfigurationsDirRel};

std::string Errno(int err) {
    return std::strerror(err);
}

} // namespace

std::string RegistryFileProblem() {
    const std::string file = reg::RegistryFile();
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO with no writer.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "the registry file " + file + " cannot be read: " + Errno(errno);
    struct stat st;
    // fstat on the open descriptor checks the very file that was opened.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return "the registry file " + file + " is not a regular file";
    return "";
}

bool PrepareRootFolders(const std::string& root, std::string& why) {
    struct stat rootStat;
    if (::stat(root.c_str(), &rootStat) != 0) {
        why = "the installation root " + root + " cannot be reached: " + Errno(errno);
        return false;
    }
    // Keeps the setuid, setgid and sticky bits as well: a root with mode 02775 gives each new
    // folder 02775.
    const mode_t mode = rootStat.st_mode & 07777;
    for (const char* rel : kRootFolders) {
        const std::string path = BuildPath(root, rel);
        struct stat st;
        // A path that exists, whatever its type, or one that stat fails on for a reason other than
        // ENOENT, is left alone. EEXIST below covers a folder made between the stat and the mkdir.
        if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) continue;
        if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
            why = "the folder " + path + " is missing and cannot be made: " + Errno(errno);
            return false;
        }
        // mkdir applies the umask; the root's own mode is what the installer
        // gave the tree. Only root can hand the folder to the root's owner.
        (void)::chmod(path.c_str(), mode);
        // chown is tried only when the root belongs to other ids than the service runs with.
        if (rootStat.st_uid != ::geteuid() || rootStat.st_gid != ::getegid())
            (void)!::chown(path.c_str(), rootStat.st_uid, rootStat.st_gid);
    }
    return true;
}

bool CheckTreeFile(const std::string& path, std::string& why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file passes, so a new root can start with no tree.
        if (errno == ENOENT) return true;
        why = "the item tree file " + path + " cannot be reached: " + Errno(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "the item tree file " + path + " is a directory";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "the item tree file " + path + " is not a regular file (" +
              (S_ISFIFO(st.st_mode) ? "a FIFO" : "a device or socket") + ")";
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = "the item tree file " + path + " cannot be read: " + Errno(errno);
        return false;
    }
    char byte;
    // An empty file reads 0 bytes and passes; only a read error fails. errno is saved before close
    // can change it.
    ssize_t n = ::read(fd, &byte, 1);
    int err = errno;
    ::close(fd);
    if (n < 0) {
        why = "the item tree file " + path + " cannot be read: " + Errno(err);
        return false;
    }
    return true;
}

std::string RawSocketProblem() {
    // The socket is only a test and is closed at once.
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
        ::close(fd);
        return "";
    }
    return "a raw ICMP socket cannot be opened (" + Errno(errno) +
           "): the service needs CAP_NET_RAW, which the unit grants with "
           "AmbientCapabilities=CAP_NET_RAW in its [Service] section; until then every ping "
           "item reads \"Unable to initialize socket\"";
}

} // namespace wdl
