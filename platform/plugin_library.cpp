/*
 * Finds the running executable's directory and loads shared libraries with dlopen, binding their
 * exports by name. A PluginLibrary owns one handle at a time: Open closes any earlier one, and the
 * destructor closes the last. The text of the latest failure stays in error_ for the caller to
 * show.
 */
#include "platform/plugin_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace wdl {

std::string ProgramDirectory() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, size_t(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A program at the root, such as "/prog", gives "/" rather than an empty string.
    return path.substr(0, slash == 0 ? 1 : slash);
}

PluginLibrary::~PluginLibrary() {
    Close();
}

bool PluginLibrary::Open(const std::string& directory, const std::string& fileName, int flags) {
    Close();
    path_ = directory.empty() || directory.back() == '/' ? directory + fileName
                                                         : directory + "/" + fileName;
    // An empty directory leaves path_ as the bare file name, so dlopen searches its usual library
    // path.
    if (flags == 0) flags = RTLD_NOW | RTLD_LOCAL;
    handle_ = ::dlopen(path_.c_str(), flags);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : "cannot load " + path_;
        return false;
    }
    error_.clear();
    return true;
}

void* PluginLibrary::Symbol(const char* name) {
    if (!handle_) {
        error_ = "library not loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (!address) {
        const char* why = ::dlerror();
        error_ = why ? why : std::string("no symbol ") + name;
    }
    return address;
}

void PluginLibrary::Close() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

} // namespace wdl
