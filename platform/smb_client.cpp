/*
 * Implements SMB sessions over libsmbclient. Each Session wraps one SMBCCTX taken from a small
 * process-wide pool and returns it there when destroyed. The account lives in the session's
 * Context, and AuthCallback reaches it through the context's user data, which Open sets and
 * GiveBackContext clears. Every libsmbclient call, URL encoding included, runs under SmbLock;
 * ListDirectory and ReadFile retake the lock for each step so other threads run in between. Each
 * operation returns 0 or an errno value.
 */
#include "platform/smb_client.h"

#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>

namespace wdl::smb {

namespace {

// Truncates to size-1 bytes and terminates; a non-positive size writes nothing. Example: "admin"
// into a 4-byte buffer gives "adm".
void CopyOut(const std::string& value, char* out, int size) {
    if (size <= 0) return;
    size_t n = std::min(value.size(), size_t(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

int LastError() {
    // errno is set to 0 before each library call, so a failure that left it unset reports EIO
    // instead of 0, which would read as success.
    return errno ? errno : EIO;
}

} // namespace

std::mutex& SmbLock() {
    // A function-local static, built on first use whatever the order of static initialisation.
    static std::mutex lock;
    return lock;
}

// Held on the heap so the account's address stays fixed for the session's life; AuthCallback reads
// it through that pointer.
struct Session::Context {
    std::optional<Account> account;
    SMBCCTX* ctx = nullptr;
};

Account MakeAccount(const std::string& login, const std::string& password) {
    Account a;
    // Splits at the first backslash. Example: "CORP\ops" gives domain "CORP" and user "ops"; "ops"
    // alone leaves the domain empty.
    auto slash = login.find('\\');
    if (slash == std::string::npos) {
        a.user = login;
    } else {
        a.domain = login.substr(0, slash);
        a.user = login.substr(slash + 1);
    }
    a.password = password;
    return a;
}

std::string EncodePart(std::string_view part) {
    // smbc_urlencode writes at most three bytes per input byte.
    std::string in(part);
    // Example: a 4-byte part gets a 13-byte buffer, room for 12 encoded bytes and a terminator.
    std::string out(in.size() * 3 + 1, '\0');
    std::lock_guard<std::mutex> hold(SmbLock());
    smbc_urlencode(out.data(), in.data(), int(out.size()));
    // Cuts the buffer back to the encoded length.
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string MakeUrl(const std::string& server, const std::string& share,
                    const std::vector<std::string>& rest) {
    std::string url = "smb://" + server + "/";
    // With no share, rest is ignored and the URL lists the server's shares.
    if (share.empty()) return url;
    url += EncodePart(share);
    for (const auto& part : rest)
        url += "/" + EncodePart(part);
    return url;
}

namespace {

// Called by the library on every operation: answers from the session's own
// account, or with empty names for an anonymous session.
void AuthCallback(SMBCCTX* c, const char* /*server*/, const char* /*share*/, char* workgroup,
                  int workgroupSize, char* user, int userSize, char* password, int passwordSize) {
    // The user data is the session's optional account, or null once the context is back in the
    // pool.
    auto* context = static_cast<const std::optional<Account>*>(smbc_getOptionUserData(c));
    if (!context || !*context) {
        CopyOut("", user, userSize);
        CopyOut("", password, passwordSize);
        return;
    }
    const Account& a = **context;
    // Without a domain the workgroup buffer keeps what the library put there.
    if (!a.domain.empty()) CopyOut(a.domain, workgroup, workgroupSize);
    CopyOut(a.user, user, userSize);
    CopyOut(a.password, password, passwordSize);
}

// libsmbclient leaks a little memory with every context it makes (its log
// file name), so contexts are kept for reuse instead of being freed: a check
// takes one, and gives it back with its server connections closed, so the
// next check logs on anew with its own account.
constexpr size_t kIdleContextsMax = 16;

std::vector<SMBCCTX*>& IdleContexts() {
    // Idle contexts shared by all sessions, guarded by SmbLock.
    static std::vector<SMBCCTX*> idle;
    return idle;
}

// Under SmbLock().
SMBCCTX* TakeContext() {
    auto& idle = IdleContexts();
    if (!idle.empty()) {
        SMBCCTX* ctx = idle.back();
        idle.pop_back();
        return ctx;
    }
    // A fresh context gets the callback, the call timeout and no Kerberos before init; a failed
    // init frees it and Open returns nothing.
    SMBCCTX* ctx = smbc_new_context();
    if (!ctx) return nullptr;
    smbc_setFunctionAuthDataWithContext(ctx, AuthCallback);
    smbc_setTimeout(ctx, kCallTimeoutMs);
    smbc_setOptionUseKerberos(ctx, 0);
    if (!smbc_init_context(ctx)) {
        smbc_free_context(ctx, 1);
        return nullptr;
    }
    return ctx;
}

// Under SmbLock().
void GiveBackContext(SMBCCTX* ctx) {
    // Closes cached server connections so the next session logs on with its own account instead of
    // reusing this one's.
    smbc_getFunctionPurgeCachedServers(ctx)(ctx);
    smbc_setOptionUserData(ctx, nullptr);
    auto& idle = IdleContexts();
    // Beyond 16 idle contexts, further ones are freed.
    if (idle.size() < kIdleContextsMax)
        idle.push_back(ctx);
    else
        smbc_free_context(ctx, 1);
}

} // namespace

std::unique_ptr<Session> Session::Open(std::optional<Account> account) {
    // The Context is made before the context is taken, so the account pointer set as user data is
    // final.
    auto context = std::make_unique<Context>();
    context->account = std::move(account);
    std::lock_guard<std::mutex> hold(SmbLock());
    SMBCCTX* ctx = TakeContext();
    if (!ctx) return nullptr;
    smbc_setOptionUserData(ctx, &context->account);
    // With an account a wrong password is an error, not a guest logon.
    smbc_setOptionNoAutoAnonymousLogin(ctx, context->account ? 1 : 0);
    context->ctx = ctx;
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<Session>(new Session(std::move(context)));
}

Session::Session(std::unique_ptr<Context> context) : ctx_(std::move(context)) {}

Session::~Session() {
    std::lock_guard<std::mutex> hold(SmbLock());
    // ctx_ always holds a context, since Open returns nothing when it cannot take one.
    GiveBackContext(ctx_->ctx);
}

int Session::StatVfs(const std::string& url, uint64_t& totalBytes, uint64_t& availableBytes) {
    struct statvfs st {};
    {
        std::lock_guard<std::mutex> hold(SmbLock());
        errno = 0;
        // A copy, because the statvfs function takes a mutable path.
        std::string path = url;
        if (smbc_getFunctionStatVFS(ctx_->ctx)(ctx_->ctx, path.data(), &st) < 0) return LastError();
    }
    // The server reports sectors of f_bsize bytes in units of f_frsize
    // sectors.
    const uint64_t unit = uint64_t(st.f_bsize) * uint64_t(st.f_frsize);
    // Example: f_bsize 512 and f_frsize 8 give 4096-byte units, so 1000 blocks is 4,096,000 bytes.
    totalBytes = uint64_t(st.f_blocks) * unit;
    availableBytes = uint64_t(st.f_bavail) * unit;
    return 0;
}

int Session::ProbeShare(const std::string& server, const std::string& share) {
    std::string url =
        strcasecmp(share.c_str(), "ipc$") == 0 ? MakeUrl(server, "") : MakeUrl(server, share);
    std::lock_guard<std::mutex> hold(SmbLock());
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx_->ctx)(ctx_->ctx, url.c_str());
    if (!dir) return LastError();
    smbc_getFunctionClosedir(ctx_->ctx)(ctx_->ctx, dir);
    return 0;
}

int Session::ListDirectory(const std::string& url, std::vector<std::string>& names) {
    names.clear();
    SMBCFILE* dir = nullptr;
    {
        std::lock_guard<std::mutex> hold(SmbLock());
        errno = 0;
        dir = smbc_getFunctionOpendir(ctx_->ctx)(ctx_->ctx, url.c_str());
        if (!dir) return LastError();
    }
    for (;;) {
        // The lock is retaken for each entry so other threads can run between reads.
        std::lock_guard<std::mutex> hold(SmbLock());
        struct smbc_dirent* entry = smbc_getFunctionReaddir(ctx_->ctx)(ctx_->ctx, dir);
        // A null entry ends the listing.
        if (!entry) break;
        std::string name(entry->name);
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
    std::lock_guard<std::mutex> hold(SmbLock());
    smbc_getFunctionClosedir(ctx_->ctx)(ctx_->ctx, dir);
    return 0;
}

int Session::Exists(const std::string& url) {
    struct stat st {};
    std::lock_guard<std::mutex> hold(SmbLock());
    errno = 0;
    if (smbc_getFunctionStat(ctx_->ctx)(ctx_->ctx, url.c_str(), &st) < 0) return LastError();
    return 0;
}

int Session::ReadFile(const std::string& url, const std::function<bool(std::string_view)>& sink) {
    SMBCFILE* file = nullptr;
    {
        std::lock_guard<std::mutex> hold(SmbLock());
        errno = 0;
        file = smbc_getFunctionOpen(ctx_->ctx)(ctx_->ctx, url.c_str(), O_RDONLY, 0);
        if (!file) return LastError();
    }
    int result = 0;
    // Reads 16 KiB at a time; each piece goes to sink outside the lock.
    char buffer[16384];
    for (;;) {
        ssize_t n;
        {
            std::lock_guard<std::mutex> hold(SmbLock());
            errno = 0;
            n = smbc_getFunctionRead(ctx_->ctx)(ctx_->ctx, file, buffer, sizeof buffer);
            // A read error is kept, and the file is still closed before returning.
            if (n < 0) result = LastError();
        }
        // Zero is end of file; a negative count stops after the error was recorded.
        if (n <= 0) break;
        // sink returning false ends reading early with result 0.
        if (!sink(std::string_view(buffer, size_t(n)))) break;
    }
    std::lock_guard<std::mutex> hold(SmbLock());
    smbc_getFunctionClose(ctx_->ctx)(ctx_->ctx, file);
    return result;
}

} // namespace wdl::smb
