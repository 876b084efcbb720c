// The WScript object a command-line script sees: Echo, Arguments, Quit,
// Sleep, the standard streams and the script's own name.
#pragma once

#include "scripthost/vbscript/engine.h"
#include "scripthost/vbscript/native_object.h"

#include <string>
#include <vector>

namespace wdl::cscript {

class WScriptObject : public vbs::NativeObject {
  public:
    WScriptObject(vbs::Engine& engine, std::string scriptPath, std::vector<std::string> args);

    bool quitRequested() const { return quit_; }
    int exitCode() const { return exitCode_; }

  private:
    vbs::Engine& engine_;
    std::string scriptPath_;
    bool quit_ = false;
    int exitCode_ = 0;
    automation::DispatchPtr arguments_, stdout_, stderr_, stdin_;
};

} // namespace wdl::cscript
