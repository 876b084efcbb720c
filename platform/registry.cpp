#include "platform/registry.h"

#include "ini/profile.h"

#include <cerrno>
#include <cstdlib>

namespace wdl::reg {

namespace {
// The build names it after the installation prefix (/etc for /usr).
#ifdef WDL_DEFAULT_REGISTRY
constexpr const char* kDefaultFile = WDL_DEFAULT_REGISTRY;
#else
constexpr const char* kDefaultFile = "/etc/orvanta/registry.ini";
#endif
} // namespace

std::string RegistryFile() {
    const char* env = std::getenv("WDL_REGISTRY");
    return env && *env ? env : kDefaultFile;
}

std::optional<RegKey> RegKey::Open(const std::string& root, const std::string& subKey,
                                   bool create) {
    std::string path = subKey.empty() ? root : root + "\\" + subKey;
    const std::string file = RegistryFile();
    if (ini::SectionExists(file, path)) return RegKey(path);
    if (!create) return std::nullopt;
    // An empty section is a key without values; an empty pair list makes one.
    if (!ini::WriteSection(file, path, "\0")) return std::nullopt;
    return RegKey(path);
}

bool RegKey::GetString(const std::string& name, std::string& value) const {
    // A sentinel no value can hold tells "absent" from "empty".
    static const std::string absent("\n");
    std::string v = ini::ReadString(RegistryFile(), path_, name, absent);
    if (v == absent) return false;
    value = std::move(v);
    return true;
}

bool RegKey::SetString(const std::string& name, const std::string& value) const {
    return ini::WriteString(RegistryFile(), path_, name.c_str(), value.c_str());
}

long ServiceLimit(const char* name, long def) {
    auto key = RegKey::Open(kLocalMachine, kServiceKey, false);
    std::string value;
    if (!key || !key->GetString(name, value)) return def;
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(value.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    if (errno != 0 || end == value.c_str() || (end && *end) || n <= 0) return def;
    return n;
}

} // namespace wdl::reg
