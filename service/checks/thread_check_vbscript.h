// CThreadCheckVbScript: the eight check threads of the VBScript items. Thread
// n loads its own copy of the script host, libscriptl<'a'+n>.so, because one
// loaded copy runs one script at a time. The copy is bound by name and never
// linked, so a missing or unusable copy is an item text, not a service that
// will not start; it stays that way until the service restarts.
#pragma once

#include "platform/plugin_library.h"
#include "scripthost/host/scriptel.h"
#include "service/checks/thread_check.h"

#include <string>

namespace wdl {

inline constexpr const char* kVbSystemDirectoryText =
    "Internal error: cannot access system directory";
inline constexpr const char* kVbVersionInfoFormat =
    "Internal error: unable to retrieve versioninfo of %s";
inline constexpr const char* kVbOldEngineText =
    "To run VbScript routines, Internet Explorer 5.5SP2 or higher (with Visual Basic "
    "Scripting) needs to be installed";
inline constexpr const char* kVbLoadFailedText = "Unable to load VBScript Engine";

// The size of the text buffer handed to Run, and the most it may fill.
inline constexpr int kVbTextBuffer = 256;
inline constexpr int kVbTextMax = 255;

class CThreadCheckVbScript : public CThreadCheck {
  public:
    // `libraryDir`: where the copies are looked for; the program directory
    // when empty. The temporary directory <root>/server/temp is made here
    // when missing.
    CThreadCheckVbScript(CThreadBase* owner, int index, std::string libraryDir = {});
    ~CThreadCheckVbScript() override;

    // "libscriptla.so" for thread 0 and so on.
    static std::string CopyName(int index);
    // The directory the copies share for result files and script copies.
    const std::string& TempDirectory() const { return tempDir_; }

  protected:
    int OnStart() override;
    int OnStop() override;
    bool RunCheck(ConfigNode& record) override;

  private:
    // Steps 2 to 4 of the start hook; the failure text, or empty when the
    // copy is open and its engine new enough.
    std::string LoadCopy();

    std::string libraryDir_;
    std::string tempDir_;
    PluginLibrary copy_;
    ScriptelInitialiseFn initialise_ = nullptr;
    ScriptelRunFn run_ = nullptr;
    ScriptelShutdownFn shutdown_ = nullptr;
    bool loaded_ = false;
    std::string loadFailure_;
};

} // namespace wdl
