// RSh: runs one command on a UNIX host through the remote shell protocol
// and keeps its output. Run never fails towards the caller; a failure is
// the text in StdErr.
#pragma once

#include "automation/dispatch_object.h"
#include "socket/rsh_engine.h"

#include <cstdint>
#include <string>

namespace wdl::tethra {

class RSh : public automation::DispatchObject {
  public:
    static constexpr const char* kClsid = "{A7AB45E1-6E07-499C-8DD6-D4CE0BE44B1D}";
    static constexpr const char* kIid = "{A1EFA36A-1ECC-4D23-B9C4-069842B6ADC8}";
    static constexpr size_t kFieldSize = 260;
    static constexpr int32_t kDefaultTimeOutMs = 4000;

    RSh();

    void Clear();
    std::string Host() const { return host_; }
    // A null value leaves the field unchanged; longer values are cut.
    void SetHost(const char* host);
    std::string Command() const { return command_; }
    void SetCommand(const char* command);
    std::string UserName() const { return userName_; }
    // An empty name stands for the account the caller runs under.
    void SetUserName(const char* userName);
    int32_t ScriptTimeOut() const { return timeOut_; }
    void SetScriptTimeOut(int32_t ms) { timeOut_ = ms; }
    void Run();
    std::string StdOut() const { return engine_.StdOut(); }
    std::string StdErr() const { return engine_.StdErr(); }
    int32_t LastError() const { return lastError_; }
    std::string Version() const { return "2.1"; }

    // Limits for C++ callers (scripts get the defaults): how long the
    // connect may take, and how long a whole run may take before it ends as
    // if the server had closed (0: no limit), both in milliseconds.
    void SetConnectTimeLimit(int32_t ms) { engine_.SetConnectTimeLimit(ms); }
    void SetRunTimeLimit(int32_t ms) { engine_.SetRunTimeLimit(ms); }

    // Seams: where the "shell" service port comes from, and where the
    // remote command's error output goes.
    CXRSh& Engine() { return engine_; }

    static std::string CurrentAccountName();

  private:
    void RegisterMembers();

    std::string host_;
    std::string command_;
    std::string userName_;
    int32_t timeOut_ = kDefaultTimeOutMs;
    int32_t lastError_ = 0;
    CXRSh engine_;
};

} // namespace wdl::tethra
