#include "platform/remote_shutdown.h"

#include <cstdint>
#include <mutex>

#include <netapi.h>

namespace wdl::power {

namespace {

class NetapiRemoteShutdown : public RemoteShutdown {
  public:
    RemoteShutdownResult Initiate(const RemoteShutdownRequest& request) override {
        std::lock_guard<std::mutex> hold(smb::SmbLock());
        RemoteShutdownResult out;
        if (!ctx_) out.code = libnetapi_init(&ctx_);
        libnetapi_ctx* ctx = ctx_;
        if (out.code == 0) {
            // Without an account: an empty user, never one guessed from the
            // environment (USER, PASSWD) as libnetapi would.
            const smb::Account none;
            const smb::Account& a = request.account ? *request.account : none;
            out.code = libnetapi_set_username(ctx, a.user.c_str());
            if (out.code == 0) out.code = libnetapi_set_password(ctx, a.password.c_str());
            if (out.code == 0 && !a.domain.empty())
                out.code = libnetapi_set_workgroup(ctx, a.domain.c_str());
            if (out.code == 0)
                out.code = NetShutdownInit(request.server.c_str(), request.message.c_str(),
                                           request.seconds, request.forceApps ? 1 : 0,
                                           request.reboot ? 1 : 0);
        }
        if (out.code != 0) out.text = ErrorText(ctx, out.code);
        // Freeing the context is the only way to close its connections, and
        // it also frees Samba's global configuration, which libsmbclient
        // reads on every call: a new context loads it again at once.
        libnetapi_free(ctx);
        ctx_ = nullptr;
        libnetapi_init(&ctx_);
        return out;
    }

  private:
    static std::string ErrorText(libnetapi_ctx* ctx, uint32_t code) {
        const auto status = static_cast<NET_API_STATUS>(code);
        std::string text;
        if (char* e = ctx ? libnetapi_get_error_string(ctx, status) : libnetapi_errstr(status)) {
            text = e;
            NetApiBufferFree(e);
        }
        return text;
    }

    libnetapi_ctx* ctx_ = nullptr;
};

} // namespace

RemoteShutdown& NetapiShutdown() {
    static NetapiRemoteShutdown shutdown;
    return shutdown;
}

} // namespace wdl::power
