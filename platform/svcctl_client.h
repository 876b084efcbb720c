/* A small C interface to the Windows service-control protocol (svcctl over
 * \pipe\svcctl) through Samba's public DCE/RPC libraries, whose headers are
 * C only. Each call returns 0 or -1; the caller holds the process-wide SMB
 * lock around every call (see smb_client.h). */
#ifndef WDL_SVCCTL_CLIENT_H
#define WDL_SVCCTL_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct wdl_svcctl;

/* Connects to `server` and opens its service control manager. Without
 * `control` only with the rights to connect and enumerate, and services only
 * to query their status (full access is refused to accounts that are not
 * administrators); with it the manager and its services with all access, as
 * stopping and starting need. A NULL user connects anonymously. `timeout_s`
 * bounds each call. NULL on failure, with the reason in `error` (the status
 * name, e.g. "NT_STATUS_LOGON_FAILURE") when it is not NULL. */
struct wdl_svcctl* wdl_svcctl_open(const char* server, const char* domain, const char* user,
                                   const char* password, unsigned timeout_s, int control,
                                   char* error, size_t error_size);
void wdl_svcctl_close(struct wdl_svcctl* s);

/* Lists the Win32 services in any state: `cb` receives each name and display
 * name (UTF-8) and returns 0 to stop. */
int wdl_svcctl_enumerate(struct wdl_svcctl* s,
                         int (*cb)(void* ctx, const char* name, const char* display), void* ctx);

/* Opens one service with the right to query its status (closing one opened
 * before), then queries the state of the opened service. */
int wdl_svcctl_open_service(struct wdl_svcctl* s, const char* name);
int wdl_svcctl_query_status(struct wdl_svcctl* s, uint32_t* state);

/* Sends the stop control to the opened service, or starts it without
 * arguments. On -1 wdl_svcctl_error names the status of the refusal. */
int wdl_svcctl_stop(struct wdl_svcctl* s);
int wdl_svcctl_start(struct wdl_svcctl* s);
/* The status name of the last failed call on `s` ("" when none failed). */
const char* wdl_svcctl_error(const struct wdl_svcctl* s);

/* Parses an EnumServicesStatusW reply buffer of `count` entries (name and
 * display name offsets relative to the buffer, then the status). -1 when an
 * entry points outside the buffer. Exposed for tests. */
int wdl_svcctl_parse_enum(const uint8_t* buffer, size_t size, uint32_t count,
                          int (*cb)(void* ctx, const char* name, const char* display), void* ctx);

#ifdef __cplusplus
}
#endif

#endif
