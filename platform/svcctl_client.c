/*
 * Wraps Samba's DCE/RPC client to speak svcctl. wdl_svcctl_open connects over a named pipe, opens
 * the service control manager and keeps its handle in a talloc-owned state object that every later
 * call uses. wdl_svcctl_open_service then holds at most one service handle at a time; the query,
 * stop and start calls require it, and a later open_service or close replaces or releases it.
 * Calls made through call(), and the manager open, leave the failing status name in the object's
 * error buffer. Enumeration first learns its reply size, then hands the raw reply to
 * wdl_svcctl_parse_enum, which turns each entry's UTF-16 names into UTF-8 for a callback.
 */
#include "platform/svcctl_client.h"

#include <credentials.h>
#include <dcerpc.h>
#include <gen_ndr/ndr_svcctl.h>
#include <gen_ndr/svcctl.h>
#include <param.h>
#include <talloc.h>
#include <tevent.h>
#include <util/data_blob.h>

#include <stdlib.h>
#include <string.h>

/* Connection state, allocated as its own talloc context so that one talloc_free releases the pipe,
   the credentials and every request made under it. */
struct wdl_svcctl {
    /* Parent for request and reply memory; it is set to the object itself. */
    TALLOC_CTX* mem;
    struct dcerpc_pipe* pipe;
    struct policy_handle scm;
    /* Meaningful only while has_service is nonzero. */
    struct policy_handle service;
    int has_service;
    /* Nonzero asks for full access to the manager and its services; zero asks only for connect,
       enumerate and status-query rights. */
    int control;
    /* Status name of the last recorded failure, cut to 63 characters plus the terminator. */
    char error[64];
};

/* Copies with truncation and always terminates the target. A NULL text gives "", and a NULL or
   zero-sized target is left alone; with size 4, "ABCDEF" becomes "ABC". */
static void copy_text(char* to, size_t size, const char* text) {
    if (!to || size == 0) return;
    strncpy(to, text ? text : "", size - 1);
    to[size - 1] = '\0';
}

/* Records why a call failed: the transport's status, else the reply's. */
static int failed(struct wdl_svcctl* s, NTSTATUS status, WERROR result) {
    /* The transport status takes precedence; the reply's status is used only when the transport
       succeeded. */
    copy_text(s->error, sizeof s->error,
              !NT_STATUS_IS_OK(status) ? nt_errstr(status) : win_errstr(result));
    /* Always -1, so callers can return the result directly. */
    return -1;
}

/* One call on the service handle's pipe; `result` is the reply's status,
 * zeroed with the request, so a failed transport leaves it at WERR_OK. */
static int call(struct wdl_svcctl* s, uint32_t opnum, void* r, const WERROR* result) {
    /* The request and reply both live in r; reply memory hangs off s->mem and is released with the
       object. */
    NTSTATUS status = dcerpc_binding_handle_call(s->pipe->binding_handle, NULL, &ndr_table_svcctl,
                                                 opnum, s->mem, r);
    /* Either kind of failure records a status name and yields -1. Success leaves the previous
       error text as it was. */
    if (!NT_STATUS_IS_OK(status) || !W_ERROR_IS_OK(*result)) return failed(s, status, *result);
    return 0;
}

/* An entry of the reply: two 32-bit offsets and a 28-byte status. */
#define ENTRY_SIZE 36
#define STATE_OFFSET 12 /* current state within the entry */

/* Reads a little-endian 32-bit value byte by byte, so the entry need not be aligned and host byte
   order does not matter. */
static uint32_t le32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* A NUL-terminated UTF-16LE string at `offset`, as UTF-8 (malloc'ed), or
 * NULL when it leaves the buffer. */
static char* utf16_at(const uint8_t* buffer, size_t size, uint32_t offset) {
    size_t end = offset;
    char* out;
    size_t n = 0;
    /* Offsets at or past the end are refused, and so are odd ones, since UTF-16 units here start
       on even offsets from the buffer start. */
    if (offset >= size || (offset & 1)) return NULL;
    /* Scans two bytes at a time for a zero unit. Stopping when end + 1 reaches size keeps both
       bytes of each unit inside the buffer. */
    while (end + 1 < size && (buffer[end] || buffer[end + 1]))
        end += 2;
    /* No terminator before the buffer end, so the string is refused rather than read past the end. */
    if (end + 1 >= size) return NULL;
    /* Three output bytes per UTF-16 unit cover any BMP character and a surrogate pair (two units,
       four bytes), plus one for the terminator. */
    out = malloc((end - offset) / 2 * 3 + 1);
    if (!out) return NULL;
    for (size_t i = offset; i < end; i += 2) {
        uint32_t c = (uint32_t)buffer[i] | (uint32_t)buffer[i + 1] << 8;
        /* A high surrogate joins a following low one. D83D DE00 gives 0x10000 + (0x3D << 10) +
           0x200 = 0x1F600, written below as F0 9F 98 80. The i + 3 < end test keeps the low unit
           before the terminator. */
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < end) {
            uint32_t lo = (uint32_t)buffer[i + 2] | (uint32_t)buffer[i + 3] << 8;
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        /* A surrogate left unpaired becomes U+FFFD, which takes three bytes in UTF-8. */
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            out[n++] = (char)c;
        } else if (c < 0x800) {
            out[n++] = (char)(0xC0 | c >> 6);
            out[n++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = (char)(0xE0 | c >> 12);
            out[n++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            out = realloc(out, n + 5 + (end - i) / 2 * 3);
            if (!out) return NULL;
            out[n++] = (char)(0xF0 | c >> 18);
            out[n++] = (char)(0x80 | (c >> 12 & 0x3F));
            out[n++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[n] = '\0';
    return out;
}

int wdl_svcctl_parse_enum(const uint8_t* buffer, size_t size, uint32_t count,
                          int (*cb)(void* ctx, const char* name, const char* display), void* ctx) {
    /* Every entry must fit in the buffer before any is read. With size 100, at most two 36-byte
       entries (72 bytes) are accepted. */
    if ((size_t)count > size / ENTRY_SIZE) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = buffer + (size_t)i * ENTRY_SIZE;
        /* The first two words of each entry are offsets from the buffer start, not from the entry. */
        char* name = utf16_at(buffer, size, le32(entry));
        char* display = utf16_at(buffer, size, le32(entry + 4));
        int go = 1;
        if (!name || !display) {
            free(name);
            free(display);
            /* An entry pointing outside the buffer ends parsing with -1, even after earlier
               entries reached the callback. */
            return -1;
        }
        /* A zero return from the callback stops the walk, yet the result is still 0. */
        go = cb(ctx, name, display);
        free(name);
        free(display);
        if (!go) break;
    }
    return 0;
}

struct wdl_svcctl* wdl_svcctl_open(const char* server, const char* domain, const char* user,
                                   const char* password, unsigned timeout_s, int control,
                                   char* error, size_t error_size) {
    struct wdl_svcctl* s = talloc_zero(NULL, struct wdl_svcctl);
    struct tevent_context* ev;
    struct loadparm_context* lp;
    struct cli_credentials* creds;
    struct svcctl_OpenSCManagerW r;
    const char* binding;
    NTSTATUS status;
    /* Set in advance so that the early returns for allocation failures report NT_STATUS_NO_MEMORY. */
    copy_text(error, error_size, "NT_STATUS_NO_MEMORY");
    if (!s) return NULL;
    /* The name goes into a binding string, where brackets and commas would
     * add options of the caller's choosing. */
    if (strpbrk(server, "[],=") != NULL) {
        copy_text(error, error_size, "NT_STATUS_OBJECT_NAME_INVALID");
        talloc_free(s);
        return NULL;
    }
    /* Request memory is the object itself, so everything made under it is released together. */
    s->mem = s;
    s->control = control;
    ev = tevent_context_init(s);
    lp = loadparm_init_global(true);
    creds = cli_credentials_init(s);
    if (!ev || !lp || !creds) goto fail;
    /* Configuration defaults come first; the explicit user, password and domain below then
       override them. */
    cli_credentials_set_conf(creds, lp);
    if (user) {
        cli_credentials_set_username(creds, user, CRED_SPECIFIED);
        /* A NULL password is sent as an empty one. */
        cli_credentials_set_password(creds, password ? password : "", CRED_SPECIFIED);
        /* An empty domain leaves the configured one in place. */
        if (domain && *domain) cli_credentials_set_domain(creds, domain, CRED_SPECIFIED);
    } else {
        cli_credentials_set_anonymous(creds);
    }
    binding = talloc_asprintf(s, "ncacn_np:%s", server);
    if (!binding) goto fail;
    status = dcerpc_pipe_connect(s, &s->pipe, binding, &ndr_table_svcctl, creds, ev, lp);
    if (!NT_STATUS_IS_OK(status)) {
        copy_text(error, error_size, nt_errstr(status));
        goto fail;
    }
    /* Applies to every later call on this pipe, including the manager open just below. */
    dcerpc_binding_handle_set_timeout(s->pipe->binding_handle, timeout_s);

    memset(&r, 0, sizeof r);
    r.in.MachineName = server;
    r.in.DatabaseName = NULL;
    r.in.access_mask =
        control ? SC_MANAGER_ALL_ACCESS : SC_RIGHT_MGR_CONNECT | SC_RIGHT_MGR_ENUMERATE_SERVICE;
    /* The manager handle is written straight into the object, where later calls and close find it. */
    r.out.handle = &s->scm;
    status = dcerpc_binding_handle_call(s->pipe->binding_handle, NULL, &ndr_table_svcctl,
                                        NDR_SVCCTL_OPENSCMANAGERW, s, &r);
    if (!NT_STATUS_IS_OK(status) || !W_ERROR_IS_OK(r.out.result)) {
        /* failed() fills s->error, and the text is copied out before s is freed at fail. */
        failed(s, status, r.out.result);
        copy_text(error, error_size, s->error);
        goto fail;
    }
    /* Success clears the caller's error text. */
    copy_text(error, error_size, "");
    return s;
fail:
    talloc_free(s);
    return NULL;
}

/* The reply's status is ignored. The same handle serves as input and output, so the reply
   overwrites it in place. */
static void close_handle(struct wdl_svcctl* s, struct policy_handle* h) {
    struct svcctl_CloseServiceHandle c;
    memset(&c, 0, sizeof c);
    c.in.handle = h;
    c.out.handle = h;
    dcerpc_binding_handle_call(s->pipe->binding_handle, NULL, &ndr_table_svcctl,
                               NDR_SVCCTL_CLOSESERVICEHANDLE, s->mem, &c);
}

void wdl_svcctl_close(struct wdl_svcctl* s) {
    if (!s) return;
    /* The service handle is closed before the manager handle it was opened from. */
    if (s->has_service) close_handle(s, &s->service);
    close_handle(s, &s->scm);
    talloc_free(s);
}

int wdl_svcctl_enumerate(struct wdl_svcctl* s,
                         int (*cb)(void* ctx, const char* name, const char* display), void* ctx) {
    /* Resume point of the next round; 0 starts at the first service. */
    uint32_t resume = 0;
    uint32_t offered = 0;
    /* The first call learns the size; a reply too large for one buffer comes
     * in parts through the resume handle. */
    for (int round = 0; round < 64; ++round) {
        /* Each round's request and reply live in their own context, freed before the next round so
           retries do not pile up memory. */
        TALLOC_CTX* tmp = talloc_new(s->mem);
        struct svcctl_EnumServicesStatusW r;
        /* next serves as both the resume handle sent and the one returned. */
        uint32_t needed = 0, returned = 0, next = resume;
        NTSTATUS status;
        int rc;
        memset(&r, 0, sizeof r);
        r.in.handle = &s->scm;
        r.in.type = SERVICE_TYPE_WIN32;
        r.in.state = SERVICE_STATE_ALL;
        r.in.offered = offered;
        r.in.resume_handle = &next;
        /* At least one byte is allocated, because the first round offers zero. */
        r.out.service = talloc_zero_array(tmp, uint8_t, offered ? offered : 1);
        r.out.needed = &needed;
        r.out.services_returned = &returned;
        r.out.resume_handle = &next;
        status = dcerpc_binding_handle_call(s->pipe->binding_handle, NULL, &ndr_table_svcctl,
                                            NDR_SVCCTL_ENUMSERVICESSTATUSW, tmp, &r);
        if (!NT_STATUS_IS_OK(status)) {
            talloc_free(tmp);
            return -1;
        }
        /* MORE_DATA with nothing returned means the buffer was too small. For example, offered 0
           and needed 20000 retries from the same resume point with 20000 bytes. */
        if (W_ERROR_EQUAL(r.out.result, WERR_MORE_DATA) && returned == 0) {
            /* Sizes above 0x40000 bytes are rejected, and so is any size that does not grow, which
               would only repeat the same round. */
            if (needed == 0 || needed > 0x40000 || needed <= offered) {
                talloc_free(tmp);
                return -1;
            }
            offered = needed;
            talloc_free(tmp);
            continue;
        }
        /* Any other status ends with -1 without recording an error text. */
        if (!W_ERROR_IS_OK(r.out.result) && !W_ERROR_EQUAL(r.out.result, WERR_MORE_DATA)) {
            talloc_free(tmp);
            return -1;
        }
        /* Parsed against the offered size, the size of the buffer the reply was written into. */
        rc = wdl_svcctl_parse_enum(r.out.service, offered, returned, cb, ctx);
        talloc_free(tmp);
        if (rc != 0) return -1;
        /* OK means the list is complete. MORE_DATA with entries continues from next with the same
           buffer size. */
        if (W_ERROR_IS_OK(r.out.result)) return 0;
        resume = next;
    }
    /* After 64 rounds the listing is given up. */
    return -1;
}

int wdl_svcctl_open_service(struct wdl_svcctl* s, const char* name) {
    struct svcctl_OpenServiceW o;
    /* Only one service handle is kept, so the old one is closed first. */
    if (s->has_service) close_handle(s, &s->service);
    /* Cleared before the open, so a failed open leaves no service marked open. */
    s->has_service = 0;
    memset(&o, 0, sizeof o);
    memset(&s->service, 0, sizeof s->service);
    o.in.scmanager_handle = &s->scm;
    o.in.ServiceName = name;
    o.in.access_mask = s->control ? SERVICE_ALL_ACCESS : SC_RIGHT_SVC_QUERY_STATUS;
    o.out.handle = &s->service;
    /* On failure call() records the status name and the service stays unopened. */
    if (call(s, NDR_SVCCTL_OPENSERVICEW, &o, &o.out.result) != 0) return -1;
    s->has_service = 1;
    return 0;
}

int wdl_svcctl_query_status(struct wdl_svcctl* s, uint32_t* state) {
    struct svcctl_QueryServiceStatus q;
    struct SERVICE_STATUS st;
    /* Requires a service opened by wdl_svcctl_open_service. */
    if (!s->has_service) return -1;
    memset(&q, 0, sizeof q);
    memset(&st, 0, sizeof st);
    q.in.handle = &s->service;
    q.out.service_status = &st;
    if (call(s, NDR_SVCCTL_QUERYSERVICESTATUS, &q, &q.out.result) != 0) return -1;
    *state = (uint32_t)st.state;
    return 0;
}

int wdl_svcctl_stop(struct wdl_svcctl* s) {
    struct svcctl_ControlService c;
    struct SERVICE_STATUS st;
    if (!s->has_service) return -1;
    memset(&c, 0, sizeof c);
    memset(&st, 0, sizeof st);
    c.in.handle = &s->service;
    c.in.control = SVCCTL_CONTROL_STOP;
    /* The status carried in the reply is discarded; only the result counts. */
    c.out.service_status = &st;
    return call(s, NDR_SVCCTL_CONTROLSERVICE, &c, &c.out.result);
}

int wdl_svcctl_start(struct wdl_svcctl* s) {
    struct svcctl_StartServiceW r;
    if (!s->has_service) return -1;
    memset(&r, 0, sizeof r);
    r.in.handle = &s->service;
    r.in.NumArgs = 0;
    r.in.Arguments = NULL;
    /* Started with no argument strings. */
    return call(s, NDR_SVCCTL_STARTSERVICEW, &r, &r.out.result);
}

const char* wdl_svcctl_error(const struct wdl_svcctl* s) {
    /* A NULL object reads as no error. */
    return s ? s->error : "";
}
