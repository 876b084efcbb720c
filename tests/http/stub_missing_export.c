/* A libwdlhttp.so that lacks HttpReadData: the check must say it cannot
   bind, not crash. */
#include <stdint.h>

int32_t HttpOpenSession(const char* proxy, const char* user, const char* password) {
    (void)proxy;
    (void)user;
    (void)password;
    return 0;
}
void HttpCloseSession(void) {}
int32_t HttpConnect(int32_t secure, const char* host, const char* path, const char* user,
                    const char* password) {
    (void)secure;
    (void)host;
    (void)path;
    (void)user;
    (void)password;
    return 0;
}
void HttpDisconnect(void) {}
