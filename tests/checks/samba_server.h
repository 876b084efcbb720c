// smbd for tests and benchmarks, on 127.0.0.2:445 inside a network namespace
// the process made for itself (EnterPrivateNetwork, before any thread
// starts), so nothing it serves can be reached from, or reach, elsewhere.
//
// Shares: "C$" (its size is whatever SetDfree says, through a dfree command
// that logs each call) and "files" (Dir()/files). Accounts: root, and
// nobody as a plain user, both with kSambaPassword; guests are "nobody".
// A remote shutdown request runs a script that records it (ShutdownLog).
#pragma once

#include "tests/support/harness.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wdl::test {

inline constexpr const char* kSambaAddress = "127.0.0.2";
inline constexpr const char* kSambaPassword = "Wardline-Test-1";

// Moves the calling process into a new network namespace with its loopback
// up. Root only; false with a reason otherwise.
bool EnterPrivateNetwork(std::string& reason);

class SambaServer {
  public:
    SambaServer();
    ~SambaServer();
    // Starts smbd; false (with Reason()) when it is missing or did not come
    // up. Missing() tells the two apart.
    bool Start();
    const std::string& Reason() const { return reason_; }
    bool Missing() const { return missing_; }
    const std::string& Dir() const { return dir_->path(); }
    int DfreeCalls() const;
    void SetDfree(uint64_t totalMb, uint64_t freeMb) const;
    // One line per shutdown request: the message (non-alphanumerics as
    // "_"), the time, then "-r" for a reboot and "-f" for forced.
    std::string ShutdownLog() const;
    // Makes root an administrator (BUILTIN\Administrators), as stopping
    // and starting services over svcctl needs. After Start.
    bool GrantRootAdministrators();

  private:
    std::unique_ptr<TempDir> dir_;
    ChildProcess smbd_;
    std::string reason_;
    bool missing_ = false;
};

} // namespace wdl::test
