// libwdldbor.so: the Oracle plug-in of the database checks. Oracle's client
// is loaded when the service initialises the plug-in: from $ORACLE_HOME/lib
// when ORACLE_HOME is set, else wherever the loader finds libclntsh.so. A
// missing client, or one lacking a call, leaves the plug-in unloaded.
//
// The logon has no time-out of its own: the client's sqlnet.ora
// (SQLNET.OUTBOUND_CONNECT_TIMEOUT) sets it.
#include "plugins/oracle/oci_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {

using namespace wdl::oci;

std::mutex lock; // the service calls from one thread; the client wants no more
void* client = nullptr;
OciApi api;
std::string loadError;

template <typename Fn> bool Bind(Fn& into, const char* name) {
    into = reinterpret_cast<Fn>(::dlsym(client, name));
    if (!into) loadError = std::string("libclntsh.so lacks ") + name;
    return into != nullptr;
}

void Unload() {
    if (client) ::dlclose(client);
    client = nullptr;
    api = OciApi{};
}

void Put(char* text, int size, const std::string& s) {
    if (!text || size <= 0) return;
    size_t n = std::min(s.size(), size_t(size) - 1);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

const OraText* Ora(const char* s) {
    return reinterpret_cast<const OraText*>(s ? s : "");
}

ub4 Len(const char* s) {
    return ub4(s ? std::strlen(s) : 0);
}

} // namespace

#define WDL_EXPORT extern "C" __attribute__((visibility("default")))

WDL_EXPORT int Initialise() {
    std::lock_guard<std::mutex> hold(lock);
    if (client) return 0;
    const char* home = std::getenv("ORACLE_HOME");
    std::string path = home && *home ? std::string(home) + "/lib/libclntsh.so" : "libclntsh.so";
    client = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!client) {
        const char* why = ::dlerror();
        loadError = why ? why : "cannot load " + path;
        return -1;
    }
    if (!Bind(api.EnvNlsCreate, "OCIEnvNlsCreate") || !Bind(api.HandleAlloc, "OCIHandleAlloc") ||
        !Bind(api.HandleFree, "OCIHandleFree") || !Bind(api.Logon, "OCILogon") ||
        !Bind(api.Logoff, "OCILogoff") || !Bind(api.ErrorGet, "OCIErrorGet")) {
        Unload();
        return -1;
    }
    loadError.clear();
    return 0;
}

WDL_EXPORT void Shutdown() {
    std::lock_guard<std::mutex> hold(lock);
    Unload();
}

// Why Initialise failed (the loader's words), for the service's log.
WDL_EXPORT const char* LastLoadError() {
    return loadError.c_str();
}

WDL_EXPORT int CheckDatabase(const char* connect, const char* user, const char* password,
                             char* text, int size) {
    std::lock_guard<std::mutex> hold(lock);
    if (!client) {
        Put(text, size, "ERROR: Oracle client not loaded");
        return 2;
    }
    OCIEnv* env = nullptr;
    if (api.EnvNlsCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                         kAl32Utf8, kAl32Utf8) != OCI_SUCCESS ||
        !env) {
        if (env) api.HandleFree(env, OCI_HTYPE_ENV);
        Put(text, size, "ERROR: OCIEnvNlsCreate failed");
        return 2;
    }
    OCIError* err = nullptr;
    if (api.HandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr) !=
        OCI_SUCCESS) {
        api.HandleFree(env, OCI_HTYPE_ENV);
        Put(text, size, "ERROR: OCIHandleAlloc failed");
        return 2;
    }
    OCISvcCtx* svc = nullptr;
    sword rc = api.Logon(env, err, &svc, Ora(user), Len(user), Ora(password), Len(password),
                         Ora(connect), Len(connect));
    int result;
    if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO) {
        // Accepted (a password about to expire comes with information).
        api.Logoff(svc, err);
        result = 1;
    } else {
        OraText message[513] = {0};
        sb4 code = 0;
        api.ErrorGet(err, 1, nullptr, &code, message, 512, OCI_HTYPE_ERROR);
        std::string m(reinterpret_cast<char*>(message),
                      strnlen(reinterpret_cast<char*>(message), 512));
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r'))
            m.pop_back();
        Put(text, size, m);
        result = 2;
    }
    api.HandleFree(err, OCI_HTYPE_ERROR);
    api.HandleFree(env, OCI_HTYPE_ENV);
    return result;
}
