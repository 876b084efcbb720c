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

} // namespace wdl::test
