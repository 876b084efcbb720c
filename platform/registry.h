// The registry of this platform: one INI file read and written with the
// profile layer. A key is a section named by the full key path
// ("HKEY_LOCAL_MACHINE\Software\Orvanta\Wardline"), compared without regard
// to letter case like the registry. The file is $WDL_REGISTRY, else
// /etc/orvanta/registry.ini.
#pragma once

#include <optional>
#include <string>

namespace wdl::reg {

inline constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";

std::string RegistryFile();

class RegKey {
  public:
    // Opens `root\subKey`; with `create` a missing key is made (an empty
    // section). Returns nothing when the key is missing and not created, or
    // when creating it failed.
    static std::optional<RegKey> Open(const std::string& root, const std::string& subKey,
                                      bool create);
    // Reads a string value; false when the value is absent.
    bool GetString(const std::string& name, std::string& value) const;
    // Writes a string value; false when the file cannot be written.
    bool SetString(const std::string& name, const std::string& value) const;
    const std::string& path() const { return path_; }

  private:
    explicit RegKey(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// The service's key, below kLocalMachine.
inline constexpr const char* kServiceKey = "Software\\Orvanta\\Wardline";

// A positive whole number of the service's key (a limit such as
// "ScriptTimeLimit" or "OdbcLoginTimeLimit"); `def` when the value is
// missing, not a number, or not above zero.
long ServiceLimit(const char* name, long def);

} // namespace wdl::reg
