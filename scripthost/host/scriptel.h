// The C interface of the script host library (libscriptel.so and its copies
// libscriptla.so .. libscriptlh.so). Strings are UTF-8, owned by the caller.
// No call fails towards the caller: every problem is a result code and text.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of Run.
enum {
    SCRIPTEL_FALSE = 0,         // the function returned False
    SCRIPTEL_TRUE = 1,          // the function returned True
    SCRIPTEL_NO_ENGINE = 2,     // engine objects missing
    SCRIPTEL_ENGINE_FAILED = 3, // starting the engine failed
    SCRIPTEL_SCRIPT_ERROR = 4,  // script error, time limit, or script file not readable
    SCRIPTEL_TEMPFILE = 5,      // the temporary result file already exists
    SCRIPTEL_NOTHING_RUN = 99,
};

int Initialise(void);
int Shutdown(void);
// Runs `function` of `scriptFile` with up to five arguments (VBScript source
// text; the first empty one ends the list). `tempDir` holds the result file.
// Copies at most `size` characters of the result text into `text`, which is
// zero-filled first.
int Run(const char* scriptFile, const char* function, const char* arg1, const char* arg2,
        const char* arg3, const char* arg4, const char* arg5, const char* tempDir, char* text,
        int size);
// The version of the VBScript engine inside this copy, "major.minor.build"
// (the numbers ScriptEngineMajorVersion and its siblings give scripts). The
// engine is part of the library, so a caller asks the loaded copy itself.
const char* ScriptEngineVersion(void);

typedef int (*ScriptelInitialiseFn)(void);
typedef int (*ScriptelShutdownFn)(void);
typedef int (*ScriptelRunFn)(const char*, const char*, const char*, const char*, const char*,
                             const char*, const char*, const char*, char*, int);
typedef const char* (*ScriptelEngineVersionFn)(void);

#ifdef __cplusplus
}
#endif
