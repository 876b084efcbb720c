// A shared library loaded at run time from the program directory, with its
// functions bound by name. The service's plug-ins (HTTP, ODBC, Oracle) and
// the script-host copies are found this way, never linked, so a missing
// library or runtime is an item text, not a service that will not start.
#pragma once

#include <string>

namespace wdl {

// The directory of the running executable (from /proc/self/exe), without a
// trailing slash; empty when it cannot be read.
std::string ProgramDirectory();

class PluginLibrary {
  public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads `directory` + "/" + `fileName` with the dlopen flags given
    // (RTLD_NOW | RTLD_LOCAL unless told otherwise). A library already open is
    // closed first. False when it does not load; Error() then holds dlerror().
    bool Open(const std::string& directory, const std::string& fileName, int flags = 0);
    bool IsOpen() const { return handle_ != nullptr; }
    // The address of an exported function, or nullptr (Error() says why).
    void* Symbol(const char* name);
    template <typename Fn> Fn Bind(const char* name) {
        return reinterpret_cast<Fn>(Symbol(name));
    }
    // Unloads; a library that is not open is left alone.
    void Close();
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

} // namespace wdl
