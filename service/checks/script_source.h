// Where a VBScript item's script file (Param1) is read from. The console
// stores UNC paths: one of this computer goes through the share table to a
// local file; one of another computer is fetched over SMB into the check
// thread's temporary directory under a private name, and that copy runs.
// Anything else (an absolute local path above all) is handed on as written.
#pragma once

#include "platform/unc_path.h"

#include <string>

namespace wdl {

class ScriptSource {
  public:
    // `privateTag` makes the fetched copy's name unique to its thread.
    ScriptSource(std::string tempDir, std::string privateTag)
        : tempDir_(std::move(tempDir)), tag_(std::move(privateTag)) {}
    // Removes a fetched copy.
    ~ScriptSource();
    ScriptSource(const ScriptSource&) = delete;
    ScriptSource& operator=(const ScriptSource&) = delete;

    // The path the script host is to read, or false when the script cannot
    // be reached (unknown share, a path leaving it, a failed SMB read).
    bool Resolve(const std::string& param1, std::string& path);

  private:
    bool Fetch(const unc::UncPath& unc, std::string& path);

    std::string tempDir_;
    std::string tag_;
    std::string fetched_;
};

} // namespace wdl
