// A tree file of random bytes (a damaged disk, a wrong file copied in its
// place): the load ends in an empty root folder, the bytes stay in the file,
// and the memory the load takes stays near the size of the file. The bound
// is generous; it catches a parse or a rewrite that holds the file twice.
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "ini/profile.h"
#include "tests/config/store_fixture.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace wdl::test {
namespace {

constexpr size_t kGarbageBytes = 24u * 1024 * 1024;

std::string Garbage(size_t size) {
    std::mt19937_64 random(7);
    std::string bytes(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t v = random();
        std::memcpy(&bytes[i], &v, 8);
    }
    return bytes;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

class GarbageTreeTest : public StoreFixture {};

TEST_F(GarbageTreeTest, LoadsAnEmptyRootAndKeepsEveryByte) {
    const std::string garbage = Garbage(kGarbageBytes);
    WriteTreeFile(garbage);

    auto root = LoadTree(*store_);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, kRootId);
    EXPECT_EQ(root->DisplayName, "Root");
    EXPECT_EQ(root->Type, MonitorFolder);
    EXPECT_FALSE(root->child);

    // The marker of the missing root section is added at the end; the
    // garbage before it is kept byte for byte.
    const std::string after = ReadAll(store_->treeFile);
    ASSERT_GE(after.size(), garbage.size());
    EXPECT_TRUE(after.compare(0, garbage.size(), garbage) == 0);
    EXPECT_NE(after.find("[1]\r\nEXISTS=1\r\n", garbage.size()), std::string::npos);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// In a child process, so that nothing else the tests did shares the peak; the
// sanitizers' own bookkeeping would swamp the figure.
TEST_F(GarbageTreeTest, LoadTakesAboutTheFileInMemory) {
    WriteTreeFile(Garbage(kGarbageBytes));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ini::ClearCache();
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKb("VmRSS");
        auto root = LoadTree(*store_);
        long growth = StatusKb("VmHWM") - before;
        (void)!::write(report[1], &growth, sizeof growth);
        ::_exit(root ? 0 : 1);
    }
    ::close(report[1]);
    long growthKb = -1;
    ASSERT_EQ(::read(report[0], &growthKb, sizeof growthKb), ssize_t(sizeof growthKb));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The file once, its line table and some slack; two copies would be
    // 48 MB and more.
    const long boundKb = long(kGarbageBytes / 1024) * 3 / 2 + 8 * 1024;
    EXPECT_GT(growthKb, 0);
    EXPECT_LT(growthKb, boundKb) << "peak growth " << growthKb / 1024 << " MB";
}
#endif

} // namespace
} // namespace wdl::test
