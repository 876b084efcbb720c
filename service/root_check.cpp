/*
 * Turns an unusable installation root into one sentence for the start-up record. It reads
 * RootDirectory under the service's key, then checks in turn that the path can be reached, is a
 * directory and accepts a new file. The first step that fails gives the reason; when all pass, the
 * store itself is named.
 */
#include "service/root_check.h"

#include "config/config_store.h"
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wdl {

std::string ExplainRootProblem(const std::string& registryProblem) {
    const char* subKey = RootKeyFor(StoreUser::Service);
    std::string keyName = std::string(reg::kLocalMachine) + "\\" + subKey;
    std::string where = " (key " + keyName + " in " + reg::RegistryFile() + ")";
    std::string root;
    auto key = reg::RegKey::Open(reg::kLocalMachine, subKey, false);
    if (!key || !key->GetString("RootDirectory", root) || root.empty()) {
        // A registry problem, when one is given, takes the place of the key-and-file suffix, since
        // it already names the registry file.
        if (!registryProblem.empty()) return "RootDirectory is not set: " + registryProblem;
        return "RootDirectory is not set" + where;
    }

    struct stat st {};
    if (stat(root.c_str(), &st) != 0)
        return "the installation root " + root + " cannot be reached: " + strerror(errno) + where;
    if (!S_ISDIR(st.st_mode))
        return "the installation root " + root + " is not a directory" + where;

    // Try what the store's probe does: make a file and remove it.
    std::string probe = BuildPath(root, ".wdlsrvc-probe-" + std::to_string(getpid()));
    // O_EXCL creates a new file rather than opening one left behind, which is how the store's own
    // probe tests writing.
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return "the installation root " + root + " cannot be written: " + strerror(errno) + where;
    }
    close(fd);
    unlink(probe.c_str());
    return "the configuration store on the installation root " + root + " could not be opened";
}

} // namespace wdl
