// Reading a full tree file: one raw read and parse of the whole file against
// reading its 2047 item sections one by one through the store, as a tree
// load does. The parse cache should make the second cost little more than
// the first: the goal is at most three times.
#include "config/config_store.h"
#include "ini/ini_disk.h"
#include "ini/profile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kItems = 2047;

const char* const kTextKeys[] = {"DisplayName",
                                 "ParamLogin",
                                 "ParamPassword",
                                 "ParamServer",
                                 "ParamByteCodes",
                                 "Param1",
                                 "Param2",
                                 "Param3",
                                 "Param4",
                                 "Param5",
                                 "Param6",
                                 "Param7",
                                 "NotifyMailOffline_LocalRecipients",
                                 "NotifyMailOnline_LocalRecipients",
                                 "NotifyNetworkOffline_LocalRecipients",
                                 "NotifyNetworkOnline_LocalRecipients",
                                 "NotifySmsOffline_LocalRecipients",
                                 "NotifySmsOnline_LocalRecipients",
                                 "NotifyPagerOffline_Number",
                                 "NotifyPagerOnline_Number",
                                 "RunExeOffline_ProgramName",
                                 "RunVbsOffline_ProgramName",
                                 "RunExeOnline_ProgramName",
                                 "RunVbsOnline_ProgramName",
                                 "RestartThisService",
                                 "RestartThisComputer"};
const char* const kNumberKeys[] = {"CfgTime",
                                   "Type",
                                   "ParamIsLogin",
                                   "Interval",
                                   "Errors2Failure",
                                   "OnHold",
                                   "NotifyMailOffline_Enabled",
                                   "NotifyMailOffline_DefaultList",
                                   "NotifyMailOnline_Enabled",
                                   "NotifyMailOnline_DefaultList",
                                   "NotifyNetworkOffline_Enabled",
                                   "NotifyNetworkOffline_DefaultList",
                                   "NotifyNetworkOnline_Enabled",
                                   "NotifyNetworkOnline_DefaultList",
                                   "NotifySmsOffline_Enabled",
                                   "NotifySmsOffline_DefaultList",
                                   "NotifySmsOnline_Enabled",
                                   "NotifySmsOnline_DefaultList",
                                   "NotifyPagerOffline_Enabled",
                                   "NotifyPagerOnline_Enabled",
                                   "RunExeOffline_Enabled",
                                   "RunVbsOffline_Enabled",
                                   "RunExeOnline_Enabled",
                                   "RunVbsOnline_Enabled",
                                   "RebootOnFailure",
                                   "RestartServiceOnFailure",
                                   "Child",
                                   "Next"};

struct TreeFile {
    std::string dir;
    std::string path;
    std::vector<std::string> ids;

    TreeFile() {
        char tmpl[] = "/tmp/wdlbench-XXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/config.wdf";
        std::ofstream out(path, std::ios::binary);
        for (int n = 0; n < kItems; ++n) {
            std::string id = std::to_string(1700000000 + n);
            ids.push_back(id);
            out << "[" << id << "]\r\n";
            for (const char* k : kNumberKeys)
                out << k << "=" << (n % 7) << "\r\n";
            // Texts of mixed length, mostly well filled, as in a grown tree.
            int i = 0;
            for (const char* k : kTextKeys) {
                out << k << "=" << std::string(15 + (n * 31 + i * 17) % 110, char('a' + i % 26))
                    << "\r\n";
                ++i;
            }
        }
        out.close();
        // An old time stamp, as a tree file has between two saves: the cache
        // keeps only files that were not changed a moment ago.
        timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, path.c_str(), old, 0);
    }
    ~TreeFile() { std::filesystem::remove_all(dir); }
};

const TreeFile& tree() {
    static TreeFile t;
    return t;
}

void fileSizeCounter(benchmark::State& state) {
    struct stat st;
    stat(tree().path.c_str(), &st);
    state.counters["file_MB"] = double(st.st_size) / 1e6;
}

// (a) Read and parse the whole file once.
void BM_RawReadParse(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<const wdl::ini::IniFile> f;
        wdl::ini::LoadUncached(tree().path, f);
        benchmark::DoNotOptimize(f);
    }
    fileSizeCounter(state);
}
BENCHMARK(BM_RawReadParse)->Unit(benchmark::kMillisecond);

// (b) Every item section one by one through the store, starting from a cold
// cache: one parse, then a lookup and a copy per section.
void BM_TreeLoadThroughStore(benchmark::State& state) {
    auto store = std::make_unique<wdl::ConfigStore>();
    for (auto _ : state) {
        wdl::ini::ClearCache();
        for (const std::string& id : tree().ids)
            benchmark::DoNotOptimize(wdl::ReadSection(*store, id, tree().path));
    }
    fileSizeCounter(state);
}
BENCHMARK(BM_TreeLoadThroughStore)->Unit(benchmark::kMillisecond);

// (b) with the parse already cached: the per-section cost alone.
void BM_TreeLoadThroughStoreWarm(benchmark::State& state) {
    auto store = std::make_unique<wdl::ConfigStore>();
    for (auto _ : state)
        for (const std::string& id : tree().ids)
            benchmark::DoNotOptimize(wdl::ReadSection(*store, id, tree().path));
}
BENCHMARK(BM_TreeLoadThroughStoreWarm)->Unit(benchmark::kMillisecond);

// (b) plus looking up every key of every section in memory, the whole work
// of reading the node sections of a tree.
void BM_TreeLoadWithKeyLookups(benchmark::State& state) {
    auto store = std::make_unique<wdl::ConfigStore>();
    for (auto _ : state) {
        wdl::ini::ClearCache();
        for (const std::string& id : tree().ids) {
            wdl::ReadSection(*store, id, tree().path);
            for (const char* k : kNumberKeys)
                benchmark::DoNotOptimize(wdl::GetNumber(*store, k, 0));
            for (const char* k : kTextKeys)
                benchmark::DoNotOptimize(wdl::GetString(*store, k, "", 1023));
        }
    }
}
BENCHMARK(BM_TreeLoadWithKeyLookups)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
