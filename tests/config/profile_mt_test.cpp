// Several writers and readers on one INI file, in threads and in processes:
// no update is lost and no reader ever sees part of a file.
#include "ini/profile.h"

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace wdl::test {
namespace {

std::string keyName(int writer, int i) {
    return "w" + std::to_string(writer) + "k" + std::to_string(i);
}

// Runs `body` in a child process; the child's exit code says whether it held.
pid_t forkRunning(const std::function<bool()>& body) {
    fflush(nullptr); // a child must not print what the parent buffered
    pid_t pid = fork();
    if (pid == 0) _exit(body() ? 0 : 1);
    return pid;
}

bool exitedCleanly(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void expectAllKeys(const std::string& file, int writers, int keys) {
    ini::ClearCache();
    int missing = 0;
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < keys; ++i)
            if (ini::ReadString(file, "Keys", keyName(w, i), "-") != std::to_string(i)) ++missing;
    EXPECT_EQ(missing, 0);
}

TEST(ProfileConcurrency, TwoProcessesLoseNoKeys) {
    TempDir dir;
    const std::string file = dir / "shared.ini";
    constexpr int kKeys = 500;
    std::vector<pid_t> children;
    for (int w = 0; w < 2; ++w)
        children.push_back(forkRunning([&, w] {
            for (int i = 0; i < kKeys; ++i)
                if (!ini::WriteString(file, "Keys", keyName(w, i).c_str(),
                                      std::to_string(i).c_str()))
                    return false;
            return true;
        }));
    for (pid_t pid : children)
        EXPECT_TRUE(exitedCleanly(pid));
    expectAllKeys(file, 2, kKeys);
}

TEST(ProfileConcurrency, ThreadsOfOneProcessLoseNoKeys) {
    TempDir dir;
    const std::string file = dir / "shared.ini";
    constexpr int kWriters = 4, kKeys = 100;
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kKeys; ++i)
                if (!ini::WriteString(file, "Keys", keyName(w, i).c_str(),
                                      std::to_string(i).c_str()))
                    ++failures;
        });
    // A reader through the shared parse cache while the writers work.
    std::thread reader([&] {
        std::vector<char> buf(32768);
        while (!done)
            ini::ReadSection(file, "Keys", buf.data(), uint32_t(buf.size()));
    });
    for (auto& t : threads)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    expectAllKeys(file, kWriters, kKeys);
}

// The writer alternates between two versions of a large section; every read,
// raw or through the layer, must be exactly one of them.
TEST(ProfileConcurrency, ReaderNeverSeesAPartialFile) {
    TempDir dir;
    const std::string file = dir / "big.ini";
    auto pairs = [](int count, char fill) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += "Key" + std::to_string(i) + "=" + std::string(300, fill) + '\0';
        return list + '\0';
    };
    const std::string listA = pairs(100, 'a'), listB = pairs(60, 'b');
    ASSERT_TRUE(ini::WriteSection(file, "Big", listB.c_str()));
    ASSERT_TRUE(ini::WriteSection(file, "Big", listA.c_str()));
    const std::string fileA = readFile(file);
    ASSERT_TRUE(ini::WriteSection(file, "Big", listB.c_str()));
    const std::string fileB = readFile(file);
    ASSERT_NE(fileA, fileB);

    pid_t writer = forkRunning([&] {
        for (int i = 0; i < 300; ++i)
            if (!ini::WriteSection(file, "Big", (i % 2 ? listB : listA).c_str())) return false;
        return true;
    });
    const std::string sectionA = listA.substr(0, listA.size() - 1);
    const std::string sectionB = listB.substr(0, listB.size() - 1);
    std::vector<char> buf(65536);
    int reads = 0, bad = 0;
    int status = 0;
    while (waitpid(writer, &status, WNOHANG) == 0) {
        std::string raw = readFile(file);
        if (raw != fileA && raw != fileB) ++bad;
        uint32_t n = ini::ReadSection(file, "Big", buf.data(), uint32_t(buf.size()));
        std::string seen(buf.data(), n);
        if (seen != sectionA && seen != sectionB) ++bad;
        ++reads;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_GT(reads, 0);
}

} // namespace
} // namespace wdl::test
