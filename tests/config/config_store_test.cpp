// The installation root and the store's INI helpers.
#include "config/config_store.h"

#include "config/config_node.h"
#include "ini/profile.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>

namespace wdl::test {
namespace {

// Registry section under which the service reads its RootDirectory value.
const char kServiceKey[] = "HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline";

// A registry file and an installation root laid out like the installer does.
class StoreTest : public ::testing::Test {
  protected:
    // WDL_REGISTRY points the registry at a file in the temp directory. The scoped mock clock
    // turns retry and wait pauses into mocked time, which elapsedMs measures.
    StoreTest() : env_("WDL_REGISTRY", dir_ / "registry.ini"), scoped_(clock_) {
        root_ = dir_ / "root";
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl"})
            std::filesystem::create_directories(root_ + "/" + d);
    }
    void setRoot(const std::string& section, const std::string& root) {
        ASSERT_TRUE(
            ini::WriteString(dir_ / "registry.ini", section, "RootDirectory", root.c_str()));
    }
    uint64_t elapsedMs() const { return clock_.tickMs() - start_; }

    TempDir dir_;
    ScopedEnv env_;
    MockClock clock_;
    ScopedClock scoped_;
    // Declared after clock_, so clock_ exists when start_ is read; elapsedMs counts mocked
    // milliseconds since the fixture was built.
    uint64_t start_ = clock_.tickMs();
    std::string root_;
};

// Puts a list "a=1|b=2" straight into the store's section buffer.
void fillSection(ConfigStore& store, const std::string& bars) {
    // Clearing the whole buffer first leaves a second NUL after the last entry, while each '|'
    // becomes the NUL that ends its own entry.
    std::memset(store.section, 0, sizeof store.section);
    std::string s = bars;
    for (char& c : s)
        if (c == '|') c = '\0';
    std::memcpy(store.section, s.data(), s.size());
}

// Exactly one separator joins root and relative path. An empty root yields "/server/db", and a
// 300-character root is first cut to 250 characters.
TEST(StorePaths, RootWithOrWithoutSeparatorGivesTheSamePath) {
    const std::string longRoot(300, 'r');
    struct Row {
        std::string root, rel, path;
    } rows[] = {
        {"/opt/wdl", "server/db", "/opt/wdl/server/db"},
        {"/opt/wdl/", "server/db", "/opt/wdl/server/db"},
        {"", "server/db", "/server/db"},
        {longRoot, "x.ini", longRoot.substr(0, 250) + "/x.ini"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(BuildPath(r.root, r.rel), r.path) << r.root;
}

TEST_F(StoreTest, OpenStoreBuildsThePathsFromTheServiceKey) {
    // The root keeps its trailing slash as given, yet none of the derived paths gets a doubled
    // separator.
    setRoot(kServiceKey, root_ + "/");
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->root, root_ + "/");
    EXPECT_EQ(store->treeFile, root_ + "/server/cfg/config.wdf");
    EXPECT_EQ(store->resultFile, root_ + "/server/res/result.dat");
    EXPECT_EQ(store->activityLog, root_ + "/server/res/log.dat");
    EXPECT_EQ(store->historyDir, root_ + "/server/db");
    EXPECT_EQ(store->controlFile, root_ + "/server/ctrl/control.dat");
    // Opening loads the default item (node 2) with its built-in defaults.
    ASSERT_TRUE(store->defaultNode);
    EXPECT_EQ(store->defaultNode->id, 2);
    EXPECT_EQ(store->defaultNode->Interval, 120);
    // The console reads a key of its own.
    EXPECT_FALSE(OpenStore(StoreUser::Console));
    CloseStore(std::move(store));
}

TEST_F(StoreTest, RootIsCutTo246Characters) {
    setRoot(kServiceKey, std::string(300, 'r'));
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);
    // The root read from the registry is cut to 246 characters, unlike BuildPath's limit of 250.
    EXPECT_EQ(store->root, std::string(246, 'r'));
}

TEST_F(StoreTest, ProbeSucceedsOnAWritableRootAndLeavesNothingBehind) {
    setRoot(kServiceKey, root_);
    // The probe writes a test file under the root and removes it, so only the server directory is
    // left.
    EXPECT_EQ(ProbeAccess(StoreUser::Service), 0);
    for (auto& e : std::filesystem::directory_iterator(root_))
        EXPECT_EQ(e.path().filename(), "server");
}

TEST_F(StoreTest, ProbeCreatesTheKeyAndAnEmptyValue) {
    // With no key the probe fails at once, but it creates the section with an empty RootDirectory
    // in CRLF form. No mocked time passes.
    EXPECT_EQ(ProbeAccess(StoreUser::Console), -1);
    EXPECT_EQ(readFile(dir_ / "registry.ini"),
              "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline Client]\r\nRootDirectory=\r\n");
    EXPECT_EQ(elapsedMs(), 0u) << "no test file without a root";
}

TEST_F(StoreTest, ProbeFailsAfterThreeAttemptsWhenTheRootCannotBeWritten) {
    setRoot(kServiceKey, root_ + "/not-there");
    // An unwritable root fails after three attempts, costing 20 ms of mocked time in all.
    EXPECT_EQ(ProbeAccess(StoreUser::Service), -1);
    EXPECT_EQ(elapsedMs(), 20u);
}

TEST_F(StoreTest, ProbeFailsWithoutARegistryFileLocation) {
    ScopedEnv env("WDL_REGISTRY", dir_ / "missing/registry.ini");
    EXPECT_EQ(ProbeAccess(StoreUser::Service), -1);
}

TEST_F(StoreTest, ReadingAMissingSectionCreatesItWithExists) {
    setRoot(kServiceKey, root_);
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);
    const uint64_t opened = elapsedMs(); // opening read node 2
    // A missing section is written with EXISTS=1 after a 500 ms pause. The returned 9 counts the 8
    // characters plus their NUL.
    EXPECT_EQ(ReadSection(*store, "Results", store->resultFile), 9u); // "EXISTS=1\0"
    EXPECT_STREQ(store->section, "EXISTS=1");
    EXPECT_EQ(store->section[9], '\0');
    EXPECT_EQ(elapsedMs() - opened, 500u);
    EXPECT_EQ(readFile(store->resultFile), "[Results]\r\nEXISTS=1\r\n");

    // A section that is there costs no pause and no write.
    ASSERT_TRUE(ini::WriteString(store->resultFile, "Results", "10", "x"));
    // Section names match regardless of case. Once "10=x" is added, the size is 9 + 5 = 14, with
    // no pause and no write.
    EXPECT_EQ(ReadSection(*store, "results", store->resultFile), 14u);
    EXPECT_EQ(elapsedMs() - opened, 500u);
    EXPECT_EQ(GetString(*store, "10", "", 384), "x");
}

TEST_F(StoreTest, UnreadableSectionLeavesEveryKeyAtItsDefault) {
    setRoot(kServiceKey, root_);
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);
    const uint64_t opened = elapsedMs(); // opening read node 2
    fillSection(*store, "Interval=5|");
    // An unreadable file returns 0 and clears the buffer, so the earlier Interval=5 is gone and
    // the default 120 is returned. The 500 ms pause still occurs.
    EXPECT_EQ(ReadSection(*store, "1", root_ + "/gone/config.wdf"), 0u);
    EXPECT_EQ(elapsedMs() - opened, 500u);
    EXPECT_EQ(GetNumber(*store, "Interval", 120), 120);
}

TEST(StoreLookup, GetStringMatchesExactKeyAtLineStart) {
    auto store = std::make_unique<ConfigStore>();
    // A key matches only at the start of an entry and only in full. Interval skips the
    // "Interval=9" value inside Param2, key2 skips key12, and "key" matches nothing. The last
    // argument caps the length: Long with 3 gives "abc", and a missing key with 4 cuts the default
    // to "defa".
    fillSection(*store, "Param2=Interval=9|key12=a|key2=b|Interval=7|Long=abcdef|Empty=|");
    struct Row {
        const char* key;
        const char* def;
        size_t max;
        std::string want;
    } rows[] = {
        {"key2", "-", 384, "b"},     {"Interval", "-", 384, "7"},
        {"interval", "-", 384, "-"}, // letter case counts here
        {"Long", "-", 3, "abc"},     {"Long", "-", 6, "abcdef"},
        {"Empty", "-", 384, ""},     {"Missing", "default", 4, "defa"},
        {"Missing", nullptr, 4, ""}, {"key", "-", 384, "-"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(GetString(*store, r.key, r.def, r.max), r.want) << r.key;
}

TEST(StoreLookup, GetNumberParsesLeadingDigits) {
    auto store = std::make_unique<ConfigStore>();
    // Leading digits are parsed after spaces and a sign. No digits gives 0, overflow clamps to
    // LONG_MAX, and only an absent key (G) gets the default 120.
    fillSection(*store, "A=42abc|B=abc|C= -17|D=+5|E=|F=99999999999999999999999|");
    struct Row {
        const char* key;
        long want;
    } rows[] = {{"A", 42}, {"B", 0}, {"C", -17}, {"D", 5}, {"E", 0}, {"F", LONG_MAX}, {"G", 120}};
    for (const Row& r : rows)
        EXPECT_EQ(GetNumber(*store, r.key, 120), r.want) << r.key;
}

TEST(StoreLookup, ParseNumber) {
    struct Row {
        const char* text;
        long want;
    } rows[] = {{"123", 123},
                {"  \t-8x", -8},
                {"+", 0},
                {"- 5", 0},
                {"12 34", 12},
                {"x12", 0},
                {"", 0},
                {nullptr, 0},
                {"-9223372036854775808", LONG_MIN},
                {"-99999999999999999999", LONG_MIN},
                {"0007", 7}};
    for (const Row& r : rows)
        EXPECT_EQ(ParseNumber(r.text), r.want) << (r.text ? r.text : "null");
}

TEST_F(StoreTest, SectionBeyond32767BytesIsCut) {
    setRoot(kServiceKey, root_);
    auto store = OpenStore(StoreUser::Service);
    ASSERT_TRUE(store);
    // 400 filler lines of about 100 bytes each exceed the 32767-byte buffer. First is kept, Last
    // is cut off so its default 99 returns, and the last two bytes stay NUL.
    std::string text = "[1]\r\nFirst=1\r\n";
    for (int i = 0; i < 400; ++i)
        text += "Filler" + std::to_string(i) + "=" + std::string(90, 'f') + "\r\n";
    text += "Last=7\r\n";
    writeFile(store->treeFile, text);
    EXPECT_EQ(ReadSection(*store, "1", store->treeFile), 32765u);
    EXPECT_EQ(GetNumber(*store, "First", 0), 1);
    EXPECT_EQ(GetNumber(*store, "Last", 99), 99);
    EXPECT_EQ(store->section[32766], '\0');
    EXPECT_EQ(store->section[32767], '\0');
}

TEST_F(StoreTest, PutStringWritesDeletesAndGivesUp) {
    const std::string file = root_ + "/server/ctrl/control.dat";
    EXPECT_EQ(PutString("MonitorNow", "10", "1", file), 1);
    EXPECT_EQ(PutString("MonitorNow", "11", "1", file), 1);
    // A null value deletes the key, and a null key deletes the whole section, leaving the file
    // empty. None of these writes pauses.
    EXPECT_EQ(PutString("MonitorNow", "10", nullptr, file), 1);
    EXPECT_EQ(readFile(file), "[MonitorNow]\r\n11=1\r\n");
    EXPECT_EQ(PutString("MonitorNow", nullptr, nullptr, file), 1);
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(elapsedMs(), 0u);

    // A write into a missing directory gives 0 after 20 ms of retries, and a value holding a
    // newline is refused with 0.
    EXPECT_EQ(PutString("S", "k", "v", root_ + "/nowhere/f.ini"), 0);
    EXPECT_EQ(elapsedMs(), 20u);
    EXPECT_EQ(PutString("S", "k", "two\nlines", file), 0);
}

TEST_F(StoreTest, PutSectionWritesAPairList) {
    const std::string file = root_ + "/server/cfg/config.wdf";
    PairList pairs;
    pairs.Add("DisplayName", std::string("Mail server"));
    pairs.Add("Interval", 120L);
    pairs.Add("Param1", std::string(2048, 'p'));
    // Pairs are written in list order, and a 2048-byte value is kept whole.
    EXPECT_EQ(PutSection("5", pairs.data(), file), 1);
    EXPECT_EQ(readFile(file), "[5]\r\nDisplayName=Mail server\r\nInterval=120\r\nParam1=" +
                                  std::string(2048, 'p') + "\r\n");
    EXPECT_EQ(PutSection("5", pairs.data(), root_ + "/nowhere/f.ini"), 0);
    EXPECT_EQ(elapsedMs(), 20u);
}

TEST(StorePairList, PairThatDoesNotFitIsLeftOut) {
    // A capacity of 20 bytes holds an empty list as a single NUL. "a=123456\0" takes 9 bytes plus
    // the final NUL for 10. "b=1234567890\0" would reach 23, so it is skipped, yet "c=5\0" still
    // fits for 14. "d=12345\0" would need 22, so it is left out too.
    PairList list(20);
    EXPECT_EQ(std::string(list.data(), list.size()), std::string("\0", 1));
    list.Add("a", std::string("123456")); // 9 bytes + final NUL
    list.Add("b", std::string("1234567890"));
    list.Add("c", 5L);
    EXPECT_EQ(std::string(list.data(), list.size()), std::string("a=123456\0c=5\0\0", 14));
    list.Add("d", std::string("12345")); // would need 14 + 8 bytes
    EXPECT_EQ(list.size(), 14u);
}

TEST(StoreFiles, FileExists) {
    TempDir dir;
    writeFile(dir / "Sample.vbs", "x");
    // Directories count as existing and * and ? wildcards match, but names are compared
    // case-sensitively here and an empty path does not exist.
    EXPECT_TRUE(FileExists(dir / "Sample.vbs"));
    EXPECT_TRUE(FileExists(dir.path()));
    EXPECT_TRUE(FileExists(dir / "*.vbs"));
    EXPECT_TRUE(FileExists(dir / "Sampl?.vbs"));
    EXPECT_FALSE(FileExists(dir / "sample.vbs"));
    EXPECT_FALSE(FileExists(dir / "*.txt"));
    EXPECT_FALSE(FileExists(""));
}

} // namespace
} // namespace wdl::test
