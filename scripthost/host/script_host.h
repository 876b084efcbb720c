// One module's script host: runs one function of a script file and reports
// its verdict through a temporary result file, as the monitoring service
// expects. Each loaded copy of the library has one of these; runs on it are
// serialised.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

namespace wdl::scriptel {

struct RunRequest {
    std::string scriptFile, function;
    std::string args[5];
    std::string tempDir;
};

struct RunResult {
    int code = 99;
    std::string text = "Unknown error";
};

class ScriptHost {
  public:
    RunResult Run(const RunRequest& req);
    // Deletes the result files this module created that are still there.
    void Shutdown();

    // The script text the run executes: the file's lines, then the wrapper
    // that calls the function and writes the result file.
    static std::string BuildScript(const std::string& fileText, const std::string& function,
                                   const std::string (&args)[5], const std::string& resultFile);

  private:
    void deleteOwnResultFiles();
    std::mutex m_;
    // Result files made by this module. Only these are cleaned up before a
    // run: the copies share one temporary directory, and deleting every
    // "*.log" there would pull result files from under the other copies'
    // running scripts.
    std::set<std::string> created_;
};

// The run time limit in seconds: registry value "ScriptTimeLimit" of
// HKEY_LOCAL_MACHINE\Software\Orvanta\Wardline, default 60.
int TimeLimitSeconds();
// The bytes one run's strings, arrays and dictionaries may hold: registry
// value "ScriptMemoryLimit" of the same key, default 256 MiB.
size_t MemoryLimitBytes();

} // namespace wdl::scriptel
