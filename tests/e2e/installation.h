// An installation root laid out as the installer leaves it, for the tests
// that run the real wdlsrvc: the data folders below the root and a registry
// file whose service key points at it.
#pragma once

#include "tests/support/harness.h"

#include <filesystem>
#include <string>

namespace wdl::test {

inline void LayOutInstallation(const std::string& root, const std::string& registry) {
    for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs",
                          "server/scripts/monitor", "server/scripts/action"})
        std::filesystem::create_directories(root + "/" + d);
    writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                        "RootDirectory=" +
                            root + "\r\n");
}

// Why the real service cannot be run here in a network namespace of its own
// (raw ICMP sockets and namespaces need root; `unshare` and `ip` set it up),
// or "" when it can.
inline std::string WhyServiceCannotRun() {
    if (!isRoot()) return "raw ICMP sockets and a network namespace need root";
    for (const char* tool : {"unshare", "ip"})
        if (findProgram(tool).empty()) return std::string(tool) + " is not installed";
    return "";
}

} // namespace wdl::test
