/* A stand-in for Oracle's client library (built as libclntsh.so in a
 * test-only directory, found through ORACLE_HOME). The connect string picks
 * the database: "up" accepts scott/tiger and refuses any other account,
 * "nolistener" has no listener, "open" accepts anyone. Every handle, logon
 * and logoff is counted in $WDL_OCI_COUNT ("allocs frees logons logoffs"). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Exports each marked function even when the library is built with hidden default visibility, so
   the dynamic loader can find it. */
#define EXPORT __attribute__((visibility("default")))

/* Running totals of handles made, handles freed, logons tried and logoffs, written out by save. */
static int allocs, frees, logons, logoffs;
static char last_error[600];

/* Rewrites the whole count file after every counted call, so it holds the latest totals even if
   the process ends without cleanup; without WDL_OCI_COUNT nothing is written. */
static void save(void) {
    const char* path = getenv("WDL_OCI_COUNT");
    if (!path || !*path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "%d %d %d %d\n", allocs, frees, logons, logoffs);
    fclose(f);
}

#ifndef STANDIN_NO_LOGON
/* Compares a length-counted string, which need not end in NUL, with a C string; it is equal only
   when the lengths match as well. */
static int same(const unsigned char* s, uint32_t n, const char* want) {
    return n == strlen(want) && memcmp(s, want, n) == 0;
}
#endif

EXPORT int32_t OCIEnvNlsCreate(void** envp, uint32_t mode, void* ctxp, void* m, void* r, void* f,
                               size_t x, void** u, uint16_t cs, uint16_t ncs) {
    (void)mode, (void)ctxp, (void)m, (void)r, (void)f, (void)x, (void)u;
    /* Any other pair of character set values fails creation, and no handle is counted. */
    if (cs != 873 || ncs != 873) return -1;
    *envp = malloc(16);
    ++allocs;
    save();
    return 0;
}

EXPORT int32_t OCIHandleAlloc(const void* parent, void** out, uint32_t type, size_t x, void** u) {
    (void)parent, (void)type, (void)x, (void)u;
    *out = malloc(16);
    ++allocs;
    save();
    return 0;
}

EXPORT int32_t OCIHandleFree(void* h, uint32_t type) {
    (void)type;
    free(h);
    ++frees;
    save();
    return 0;
}

#ifndef STANDIN_NO_LOGON
EXPORT int32_t OCILogon(void* env, void* err, void** svc, const unsigned char* user, uint32_t ul,
                        const unsigned char* password, uint32_t pl, const unsigned char* db,
                        uint32_t dl) {
    (void)env, (void)err;
    /* Counted before the outcome, so refused and failed logons count as well. */
    ++logons;
    save();
    if (same(db, dl, "nolistener")) {
        strcpy(last_error, "ORA-12541: TNS:no listener\n");
        return -1;
    }
    if (same(db, dl, "open") || (same(db, dl, "up") && same(user, ul, "scott") &&
                                 same(password, pl, "tiger"))) {
        *svc = (void*)0x1;
        return 0;
    }
    /* A known database with a wrong account and an unknown connect string give different errors. */
    strcpy(last_error, same(db, dl, "up") ? "ORA-01017: invalid username/password; logon denied\n"
                                          : "ORA-12154: TNS:could not resolve the connect identifier specified\n");
    return -1;
}
#endif

EXPORT int32_t OCILogoff(void* svc, void* err) {
    (void)svc, (void)err;
    ++logoffs;
    save();
    return 0;
}

EXPORT int32_t OCIErrorGet(void* h, uint32_t n, unsigned char* state, int32_t* code,
                           unsigned char* buf, uint32_t size, uint32_t type) {
    (void)h, (void)n, (void)state, (void)type;
    *code = atoi(last_error + 4);
    snprintf((char*)buf, size, "%s", last_error);
    return 0;
}
