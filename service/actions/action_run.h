// CActionRun: a program, a script or both, started when an item fails or
// recovers. The command line is the item's text with its tags expanded, each
// value quoted as one argument; it is split by the other platform's rules
// and started with no shell, so nothing in a value can start anything else.
// The service neither waits for the program nor looks at how it ended.
#pragma once

#include "service/actions/action.h"

#include <string>
#include <vector>

namespace wdl {

class CActionRun : public CActionBase {
  public:
    // `programDirectory`: where the script host `wdlcscript` lives; empty
    // for the directory of the running executable.
    explicit CActionRun(ConfigStore& store, std::string programDirectory = {});

    void Execute(const ConfigNode& item, bool failure, bool recovery) override;

  private:
    void RunProgram(const ConfigNode& item, const std::string& text);
    void RunScript(const ConfigNode& item, const std::string& text);
    // Expands `line`, splits it, maps the UNC path in argument `pathArg` and
    // starts it.
    void Start(const ConfigNode& item, std::string line, size_t pathArg);
    // A UNC path of this computer becomes its local path through the share
    // table; false (logged) for another computer or an unknown share.
    bool MapUncPath(const ConfigNode& item, std::string& arg);

    std::string programDirectory_;
};

} // namespace wdl
