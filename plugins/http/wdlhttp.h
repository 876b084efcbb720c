// The exports of libwdlhttp.so: one HTTP or HTTPS GET at a time, through
// libcurl, behind plain C functions that the service binds by name. Strings
// are UTF-8, owned by the caller; a null string reads as empty. Results are
// 0 for success or the negative codes below.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kHttpOk = 0,
    kHttpSessionOpen = -10,
    kHttpSessionFailed = -11,
    kHttpNoSession = -20,
    kHttpConnectionOpen = -21,
    kHttpConnectFailed = -30,
    kHttpRequestFailed = -31,
    kHttpNotConnected = -40,
    kHttpOutOfMemory = -41,
};

// proxy: "host[:port]" or empty for the environment's proxy settings.
int32_t HttpOpenSession(const char* proxy, const char* proxyUser, const char* proxyPassword);
void HttpCloseSession(void);
int32_t HttpConnect(int32_t secure, const char* host, const char* path, const char* user,
                    const char* password);
void HttpDisconnect(void);
// Up to `capacity` bytes of the body into `buffer` (which has room for one
// more: a NUL follows the count). 0 at the end of the body.
int32_t HttpReadData(char* buffer, int32_t capacity);
// Limits of the next connections: seconds to connect, seconds without a
// received byte, seconds for connecting and reading together (0: 60, 30,
// 300), and a PEM file trusted besides the system store (null or empty:
// none). Kept until changed; 0.
int32_t HttpSetLimits(const char* caFile, int32_t connectSeconds, int32_t receiveSeconds,
                      int32_t checkSeconds);
// Days until the leaf certificate of the last HTTPS connection expires
// (negative once expired), or -1 when unknown.
int32_t HttpCertificateDaysLeft(void);
// Why the last connect failed ("HTTP status 404" or libcurl's text), NUL
// terminated and cut to fit; returns the length written.
int32_t HttpLastError(char* buffer, int32_t size);

typedef int32_t (*HttpOpenSessionFn)(const char*, const char*, const char*);
typedef void (*HttpCloseSessionFn)(void);
typedef int32_t (*HttpConnectFn)(int32_t, const char*, const char*, const char*, const char*);
typedef void (*HttpDisconnectFn)(void);
typedef int32_t (*HttpReadDataFn)(char*, int32_t);
typedef int32_t (*HttpSetLimitsFn)(const char*, int32_t, int32_t, int32_t);
typedef int32_t (*HttpCertificateDaysLeftFn)(void);
typedef int32_t (*HttpLastErrorFn)(char*, int32_t);

#ifdef __cplusplus
}
#endif
