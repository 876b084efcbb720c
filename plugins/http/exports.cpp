// The C exports of libwdlhttp.so. Every call holds one lock, so two callers
// never race: the second simply finds the session or connection of the
// first and gets -10 or -21. No exception leaves the library.
#include "plugins/http/http_client.h"
#include "plugins/http/wdlhttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#define WDL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards gClient and gCurlReady; every export takes it before touching either.
std::mutex gLock;
wdl::http::Client* gClient = nullptr;
bool gCurlReady = false;

// libcurl's global set-up is not thread-safe in every build: it happens
// once, under the lock, on first use.
wdl::http::Client* Ready() {
    // A failed curl_global_init leaves the flag false, so the next call tries again.
    if (!gCurlReady) gCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!gCurlReady) return nullptr;
    // Allocated without throwing; a null client makes the callers return kHttpSessionFailed.
    if (!gClient) gClient = new (std::nothrow) wdl::http::Client;
    return gClient;
}

// Runs when the library unloads: the client, and with it its libcurl handles, goes before
// libcurl's global cleanup.
__attribute__((destructor)) void Unload() {
    delete gClient;
    gClient = nullptr;
    if (gCurlReady) curl_global_cleanup();
    gCurlReady = false;
}

} // namespace

WDL_EXPORT int32_t HttpOpenSession(const char* proxy, const char* proxyUser,
                                   const char* proxyPassword) {
    std::lock_guard lock(gLock);
    try {
        auto* client = Ready();
        return client ? client->OpenSession(proxy, proxyUser, proxyPassword) : kHttpSessionFailed;
    } catch (...) {
        return kHttpSessionFailed;
    }
}

WDL_EXPORT void HttpCloseSession(void) {
    std::lock_guard lock(gLock);
    if (gClient) gClient->CloseSession();
}

WDL_EXPORT int32_t HttpConnect(int32_t secure, const char* host, const char* path, const char* user,
                               const char* password) {
    std::lock_guard lock(gLock);
    if (!gClient) return kHttpNoSession;
    try {
        return gClient->Connect(secure != 0, host, path, user, password);
    } catch (...) {
        // Connect marks the connection open before its loop, so after an exception this puts the
        // client back to not connected.
        gClient->Disconnect();
        return kHttpConnectFailed;
    }
}

WDL_EXPORT void HttpDisconnect(void) {
    std::lock_guard lock(gLock);
    if (gClient) gClient->Disconnect();
}

WDL_EXPORT int32_t HttpReadData(char* buffer, int32_t capacity) {
    std::lock_guard lock(gLock);
    if (!gClient) return kHttpNotConnected;
    try {
        return gClient->ReadData(buffer, capacity);
    } catch (...) {
        return kHttpOutOfMemory;
    }
}

WDL_EXPORT int32_t HttpSetLimits(const char* caFile, int32_t connectSeconds, int32_t receiveSeconds,
                                 int32_t checkSeconds) {
    std::lock_guard lock(gLock);
    try {
        auto* client = Ready();
        if (!client) return kHttpSessionFailed;
        // Creates the client if needed, so limits can be set before any session is opened.
        client->SetLimits(caFile, connectSeconds, receiveSeconds, checkSeconds);
        return kHttpOk;
    } catch (...) {
        return kHttpOutOfMemory;
    }
}

WDL_EXPORT int32_t HttpCertificateDaysLeft(void) {
    std::lock_guard lock(gLock);
    // -1 when there is no client, the same value the client reports when it read no expiry date.
    return gClient ? gClient->CertificateDaysLeft() : -1;
}

WDL_EXPORT int32_t HttpLastError(char* buffer, int32_t size) {
    std::lock_guard lock(gLock);
    if (!buffer || size <= 0) return 0;
    // The conditional yields a copy of the text, kept alive by the reference until the function
    // returns.
    const std::string& text = gClient ? gClient->LastError() : std::string();
    // Truncates to leave room for the terminator: size 4 and text "timeout" copy "tim" and return
    // 3.
    size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int32_t(n);
}
