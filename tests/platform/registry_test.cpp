// The registry file: keys are sections named by the full key path, values
// are keys; both compare without regard to letter case.
#include "platform/registry.h"

#include "tests/support/harness.h"

#include <gtest/gtest.h>

namespace wdl::test {
namespace {

const std::string kKey = "Software\\Orvanta\\Wardline";

TEST(Registry, FileComesFromTheEnvironmentOrEtc) {
    {
        ScopedEnv env("WDL_REGISTRY", "/some/where.ini");
        EXPECT_EQ(reg::RegistryFile(), "/some/where.ini");
    }
    // An empty WDL_REGISTRY counts as unset and falls back to the fixed path.
    ScopedEnv env("WDL_REGISTRY", "");
    EXPECT_EQ(reg::RegistryFile(), "/etc/orvanta/registry.ini");
}

TEST(Registry, OpenCreatesOnlyWhenAsked) {
    TempDir dir;
    ScopedEnv env("WDL_REGISTRY", dir / "registry.ini");
    // Without create, a missing file means no key; with create, the section header is written
    // ending in CRLF and the path gains the HKEY_LOCAL_MACHINE prefix.
    EXPECT_FALSE(reg::RegKey::Open(reg::kLocalMachine, kKey, false));
    auto key = reg::RegKey::Open(reg::kLocalMachine, kKey, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->path(), "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline");
    EXPECT_EQ(readFile(dir / "registry.ini"),
              "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n");
    EXPECT_TRUE(reg::RegKey::Open(reg::kLocalMachine, kKey, false));
}

TEST(Registry, ValuesReadAndWriteWithoutRegardToCase) {
    TempDir dir;
    ScopedEnv env("WDL_REGISTRY", dir / "registry.ini");
    writeFile(dir / "registry.ini",
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\orvanta\\WARDLINE]\r\nrootdirectory=/opt/x\r\n"
              "Empty=\r\n");
    // Section and value names match the differently cased ones in the file; an empty value is
    // found and reads as "".
    auto key = reg::RegKey::Open(reg::kLocalMachine, kKey, false);
    ASSERT_TRUE(key);
    std::string v;
    EXPECT_TRUE(key->GetString("RootDirectory", v));
    EXPECT_EQ(v, "/opt/x");
    EXPECT_TRUE(key->GetString("empty", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(key->GetString("Absent", v));

    // Writing an existing value keeps its spelling in the file, a new value is appended after the
    // last line, and a value with a line break is refused and not written.
    EXPECT_TRUE(key->SetString("ROOTDIRECTORY", "/srv/wardline"));
    EXPECT_TRUE(key->SetString("PickupMailDir", "/var/spool/pickup"));
    EXPECT_FALSE(key->SetString("Bad", "line\nbreak"));
    EXPECT_EQ(readFile(dir / "registry.ini"),
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\orvanta\\WARDLINE]\r\nrootdirectory=/srv/wardline\r\n"
              "Empty=\r\nPickupMailDir=/var/spool/pickup\r\n");
}

TEST(Registry, UnwritableLocationCannotCreateKeys) {
    TempDir dir;
    ScopedEnv env("WDL_REGISTRY", dir / "missing/registry.ini");
    // Creating a key fails when the file's directory does not exist.
    EXPECT_FALSE(reg::RegKey::Open(reg::kLocalMachine, kKey, true));
}

TEST(Registry, ServiceLimitsArePositiveWholeNumbers) {
    TempDir dir;
    ScopedEnv env("WDL_REGISTRY", dir / "registry.ini");
    EXPECT_EQ(reg::ServiceLimit("OdbcLoginTimeLimit", 15), 15); // no file
    writeFile(dir / "registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                                    "A=7\r\nB=0\r\nC=-3\r\nD=12x\r\nE=\r\nF= 9 \r\n"
                                    "G=99999999999999999999\r\n");
    // Only whole numbers above zero are taken, with surrounding blanks allowed as F shows; zero,
    // negative, trailing letters, empty, overflowing and absent values all give the default 15.
    struct {
        const char* name;
        long want;
    } cases[] = {{"A", 7}, {"B", 15}, {"C", 15}, {"D", 15}, {"E", 15}, {"F", 9}, {"G", 15}, {"H", 15}};
    for (const auto& c : cases)
        EXPECT_EQ(reg::ServiceLimit(c.name, 15), c.want) << c.name;
}

} // namespace
} // namespace wdl::test
