// A database plug-in as the database check threads use it: loaded by file
// name from the program directory, initialised, its CheckDatabase bound by
// name at every check, shut down in the stop hook. The library stays mapped
// (RTLD_NODELETE) for the life of the process.
#pragma once

#include "platform/plugin_library.h"

#include <string>

namespace wdl {

class DatabasePlugin {
  public:
    using CheckFn = int (*)(const char*, const char*, const char*, char*, int);

    // `directory` is where the library is looked for (the program directory
    // unless a test says otherwise).
    DatabasePlugin(std::string directory, std::string fileName)
        : directory_(std::move(directory)), fileName_(std::move(fileName)) {}

    // Loads and initialises; a missing library, a missing Initialise or a
    // result other than 0 leaves it unloaded (with one system-log line).
    bool Load();
    bool Loaded() const { return loaded_; }
    // The check function, or nullptr when the library lacks it.
    CheckFn BindCheck();
    // Shutdown (when exported), then unload.
    void Unload();
    // An optional export the plug-in may have.
    void* Optional(const char* name);

  private:
    std::string directory_;
    std::string fileName_;
    PluginLibrary library_;
    bool loaded_ = false;
};

} // namespace wdl
