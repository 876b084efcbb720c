#include "mail/tls_context.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <vector>

namespace wdl::mail {

std::string TlsErrorReason() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

namespace {

// Setting up a context with verification reads the whole system store
// (one PEM file of some 140 certificates), which costs several times the
// handshake itself. Contexts are therefore kept per setting and made anew
// when a file of trusted certificates changes.
//
// Each thread keeps its own: handshakes on different threads that share one
// certificate store race inside OpenSSL's lazily built name encodings.
class ContextCache {
  public:
    ContextCache() = default;
    ContextCache(const ContextCache&) = delete;
    ContextCache& operator=(const ContextCache&) = delete;
    ~ContextCache() {
        // Connections still open hold references of their own.
        for (Entry& e : entries_)
            SSL_CTX_free(e.ctx);
    }

    // A context with one reference for the caller, or null with `reason`.
    SSL_CTX* Get(bool verify, const std::string& caFile, std::string& reason) {
        std::string stamp =
            verify ? fileStamp(X509_get_default_cert_file()) + "|" + fileStamp(caFile) : "";
        for (Entry& e : entries_) {
            if (e.verify == verify && e.caFile == caFile && e.stamp == stamp) {
                SSL_CTX_up_ref(e.ctx);
                return e.ctx;
            }
        }
        SSL_CTX* ctx = make(verify, caFile, reason);
        if (!ctx) return nullptr;
        if (entries_.size() >= kMaxEntries) {
            SSL_CTX_free(entries_.front().ctx);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({verify, caFile, stamp, ctx});
        SSL_CTX_up_ref(ctx);
        return ctx;
    }

  private:
    static constexpr size_t kMaxEntries = 8;
    struct Entry {
        bool verify;
        std::string caFile;
        std::string stamp;
        SSL_CTX* ctx;
    };

    static std::string fileStamp(const std::string& path) {
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return "-";
        return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
               std::to_string(st.st_size) + ":" + std::to_string(st.st_ino);
    }

    static SSL_CTX* make(bool verify, const std::string& caFile, std::string& reason) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            reason = TlsErrorReason();
            return nullptr;
        }
        if (verify) {
            SSL_CTX_set_default_verify_paths(ctx);
            if (!caFile.empty() &&
                SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr) != 1) {
                reason = "cannot read the trusted certificates in " + caFile;
                SSL_CTX_free(ctx);
                ERR_clear_error();
                return nullptr;
            }
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        }
        return ctx;
    }

    std::vector<Entry> entries_;
};

} // namespace

SSL_CTX* TlsClientContext(bool verify, const std::string& caFile, std::string& reason) {
    thread_local ContextCache cache;
    return cache.Get(verify, caFile, reason);
}

} // namespace wdl::mail
