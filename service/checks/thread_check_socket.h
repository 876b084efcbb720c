// CThreadCheckIpSocket: the check thread of the socket-based items (Tcp/Ip,
// Pop3, Smtp, Ftp, UNIX Shell Script). It owns one Socket and one RSh of
// libtethra for its whole life, created by class identifier in the start
// hook. When they cannot be made the thread still runs: each request tries
// once more, and answers with the reason while they are missing.
#pragma once

#include "automation/dispatch.h"
#include "service/checks/socket_item.h"
#include "service/checks/thread_check.h"

#include <functional>
#include <memory>
#include <string>

namespace wdl {

inline constexpr const char* kSocketInitFailedText =
    "Unable to initialize libtethra.so:SOCKET, error: %s";
inline constexpr const char* kRshInitFailedText =
    "Unable to initialize libtethra.so:RSH, error: %s";

class CThreadCheckIpSocket : public CThreadCheck {
  public:
    // Creates an object by class identifier; the class registry's
    // CreateObject by default. Tests fail it or adjust what it makes.
    using ObjectFactory =
        std::function<automation::HRESULT(const std::string& clsid, automation::DispatchPtr& out)>;

    CThreadCheckIpSocket(CThreadBase* owner, int index, ObjectFactory factory = {});
    ~CThreadCheckIpSocket() override;

  protected:
    int OnStart() override;
    int OnStop() override;
    bool RunCheck(ConfigNode& record) override;

  private:
    // Creates both objects; on failure keeps the text and releases what was
    // made. True when both are ready.
    bool CreateObjects();
    void ReleaseObjects();

    ObjectFactory factory_;
    // Used on the worker thread only (hooks and checks), and by the
    // destructor once the worker has ended.
    std::shared_ptr<tethra::Socket> socket_;
    std::shared_ptr<tethra::RSh> rsh_;
    bool ready_ = false;
    std::string initFailure_;
};

} // namespace wdl
