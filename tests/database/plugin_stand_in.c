/* A stand-in database plug-in for the check-thread tests, built in several
 * variants (STANDIN_NO_INITIALISE, STANDIN_INIT_RESULT, STANDIN_NO_CHECK).
 * CheckDatabase answers from its first argument: the first character is the
 * result, and the text is the rest followed by "|user|password", so a test
 * sees what the check passed. Calls are counted in $WDL_STANDIN_COUNT. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void count(const char* what) {
    const char* path = getenv("WDL_STANDIN_COUNT");
    if (!path || !*path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s\n", what);
    fclose(f);
}

#ifndef STANDIN_NO_INITIALISE
#ifndef STANDIN_INIT_RESULT
#define STANDIN_INIT_RESULT 0
#endif
EXPORT int Initialise(void) {
    count("Initialise");
    return STANDIN_INIT_RESULT;
}
#endif

EXPORT void Shutdown(void) {
    count("Shutdown");
}

#ifndef STANDIN_NO_CHECK
EXPORT int CheckDatabase(const char* source, const char* user, const char* password, char* text,
                         int size) {
    count("CheckDatabase");
    if (size <= 0) return 0;
    snprintf(text, (size_t)size, "%s|%s|%s", source && *source ? source + 1 : "",
             user ? user : "", password ? password : "");
    return source && *source ? source[0] - '0' : 0;
}
#endif
