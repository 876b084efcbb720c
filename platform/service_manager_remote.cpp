// The service control manager of another computer over svcctl. Every call
// into Samba's RPC libraries holds the process-wide SMB lock; the lock is
// not held between the steps of a check, so its waits do not block others.
#include "platform/connect_deadline.h"
#include "platform/resolver.h"
#include "platform/service_manager.h"
#include "platform/svcctl_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace wdl::svc {

namespace {

constexpr unsigned kCallTimeoutS = smb::kCallTimeoutMs / 1000;
constexpr uint16_t kSmbPort = 445;

// Samba's RPC connect waits a fixed 60 seconds for a computer that drops
// SMB packets. A TCP connect to its SMB port that is neither accepted nor
// refused within the call timeout ends the attempt first. Anything else
// (accepted, refused, a name only Samba's own resolution knows) is left to
// Samba.
bool SmbPortSilent(const std::string& server) {
    NetAddress address;
    if (ResolveHost(server, &address) != 0) return false;
    sockaddr_storage sa{};
    const socklen_t len = address.ToSockaddr(kSmbPort, sa);
    const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool silent = ConnectWithDeadline(fd, reinterpret_cast<const sockaddr*>(&sa), len,
                                            smb::kCallTimeoutMs) != 0 &&
                        errno == ETIMEDOUT;
    ::close(fd);
    return silent;
}

class SvcctlServiceManager : public ServiceManager {
  public:
    SvcctlServiceManager(std::string server, std::optional<smb::Account> account, bool control)
        : server_(std::move(server)), account_(std::move(account)), control_(control) {}
    ~SvcctlServiceManager() override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        wdl_svcctl_close(client_);
    }

    bool Connect() override {
        if (SmbPortSilent(server_)) {
            std::lock_guard<std::mutex> hold(smb::SmbLock());
            wdl_svcctl_close(client_);
            client_ = nullptr;
            std::strncpy(error_, "NT_STATUS_IO_TIMEOUT", sizeof error_ - 1);
            return false;
        }
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        wdl_svcctl_close(client_);
        client_ = wdl_svcctl_open(server_.c_str(), account_ ? account_->domain.c_str() : nullptr,
                                  account_ ? account_->user.c_str() : nullptr,
                                  account_ ? account_->password.c_str() : nullptr, kCallTimeoutS,
                                  control_ ? 1 : 0, error_, sizeof error_);
        return client_ != nullptr;
    }

    bool Enumerate(const std::function<bool(const ServiceEntry&)>& visit) override {
        std::vector<ServiceEntry> all;
        {
            std::lock_guard<std::mutex> hold(smb::SmbLock());
            if (!client_) return false;
            auto collect = [](void* ctx, const char* name, const char* display) {
                static_cast<std::vector<ServiceEntry>*>(ctx)->push_back({name, display});
                return 1;
            };
            if (wdl_svcctl_enumerate(client_, collect, &all) != 0) return false;
        }
        // In name order, as the service registry lists its keys.
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
        });
        for (const auto& e : all)
            if (!visit(e)) break;
        return true;
    }

    bool OpenService(const std::string& name) override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        return client_ && wdl_svcctl_open_service(client_, name.c_str()) == 0;
    }

    bool QueryState(uint32_t& state) override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        return client_ && wdl_svcctl_query_status(client_, &state) == 0;
    }

    bool Stop() override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        return client_ && wdl_svcctl_stop(client_) == 0;
    }

    bool Start() override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        return client_ && wdl_svcctl_start(client_) == 0;
    }

    std::string LastError() const override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        return client_ ? wdl_svcctl_error(client_) : error_;
    }

  private:
    std::string server_;
    std::optional<smb::Account> account_;
    bool control_;
    wdl_svcctl* client_ = nullptr;
    char error_[64] = "";
};

} // namespace

std::unique_ptr<ServiceManager> OpenRemoteServiceManager(const std::string& server,
                                                         std::optional<smb::Account> account,
                                                         bool control) {
    return std::make_unique<SvcctlServiceManager>(server, std::move(account), control);
}

} // namespace wdl::svc
