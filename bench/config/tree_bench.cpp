// Loading and saving a whole item tree of 2047 items (a tree file of about
// 6 MB, every text well filled, passwords protected) against one raw read
// and parse of the same file. Goals: a load under 100 ms and at most five
// raw parses; a save under 300 ms.
#include "bench/config/peak_memory.h"
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "ini/ini_disk.h"
#include "ini/profile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// 2047 items at 64 per folder give folders at n = 0, 64, …, 1984, which is 32 folders; the last
// one holds 2047 − 1984 = 63 items.
constexpr int kItems = 2047;
constexpr int kPerFolder = 64;

// The text is one letter repeated, chosen by (n + i) % 26 (n = 3, i = 2 gives 'f'), with an 'X' in
// front, so len must be at least 1.
std::string Text(int n, int i, size_t len) {
    std::string s(len, char('a' + (n + i) % 26));
    s[0] = 'X';
    return s;
}

// The temporary root, the store pointing into it and the in-memory tree that all three benchmarks
// share.
struct Installation {
    std::string root;
    std::unique_ptr<wdl::ConfigStore> store;
    std::unique_ptr<wdl::ConfigNode> tree;

    Installation() {
        char tmpl[] = "/tmp/wdltreebench-XXXXXX";
        root = mkdtemp(tmpl);
        for (const char* d : {"server/cfg", "server/ctrl"})
            std::filesystem::create_directories(root + "/" + d);
        store = std::make_unique<wdl::ConfigStore>();
        store->root = root;
        store->treeFile = wdl::BuildPath(root, wdl::kTreeFileRel);
        store->controlFile = wdl::BuildPath(root, wdl::kControlFileRel);
        wdl::LoadDefaultNode(*store);

        tree = std::make_unique<wdl::ConfigNode>(wdl::kRootId);
        tree->DisplayName = "Root";
        tree->Type = wdl::MonitorFolder;
        wdl::ConfigNode* folder = nullptr;
        // Folders and items draw ids from the same counter, so every id is unique: folder 0 gets
        // 1700000000 and item 0 gets 1700000001.
        int32_t id = 1700000000;
        for (int n = 0; n < kItems; ++n) {
            // This is true at n = 0, so a folder exists before the first item is appended to it.
            if (n % kPerFolder == 0) {
                auto f = std::make_unique<wdl::ConfigNode>(id++);
                f->DisplayName = "Folder " + std::to_string(n / kPerFolder);
                f->Type = wdl::MonitorFolder;
                folder = wdl::AppendChild(*tree, std::move(f));
            }
            auto item = std::make_unique<wdl::ConfigNode>(id++);
            wdl::SetBuiltInDefaults(*item);
            item->DisplayName = "Item " + std::to_string(n) + " " + Text(n, 0, 60);
            item->Type = wdl::MonitorHttp;
            item->ParamLogin = Text(n, 1, 40);
            item->ParamPassword = Text(n, 2, 24);
            item->ParamServer = Text(n, 3, 120);
            item->ParamByteCodes = "10000";
            // Starting at index 4 gives each Param entry a different letter from the texts above.
            for (size_t p = 0; p < item->Param.size(); ++p)
                item->Param[p] = Text(n, 4 + p, 130);
            for (wdl::NotifyGroup* g :
                 {&item->NotifyMailOffline, &item->NotifyMailOnline, &item->NotifyNetworkOffline,
                  &item->NotifyNetworkOnline, &item->NotifySmsOffline, &item->NotifySmsOnline})
                g->LocalRecipients = Text(n, 12, 70);
            item->RunExeOffline.ProgramName = Text(n, 13, 120);
            item->RunVbsOffline.ProgramName = Text(n, 14, 120);
            item->RestartThisComputer = Text(n, 15, 40);
            wdl::AppendChild(*folder, std::move(item));
        }
        wdl::WriteTree(*store, *tree);
        // A tree file as the service meets it right after a save: changed a
        // moment ago, so the parse cache cannot keep it.
    }
    ~Installation() { std::filesystem::remove_all(root); }
};

// The installation is built on first use and shared by every benchmark; its destructor removes the
// root at program exit.
Installation& inst() {
    static Installation i;
    return i;
}

void FileSize(benchmark::State& state) {
    struct stat st;
    stat(inst().store->treeFile.c_str(), &st);
    state.counters["file_MB"] = double(st.st_size) / 1e6;
}

void BM_RawParse(benchmark::State& state) {
    for (auto _ : state) {
        std::shared_ptr<const wdl::ini::IniFile> f;
        wdl::ini::LoadUncached(inst().store->treeFile, f);
        benchmark::DoNotOptimize(f);
    }
    FileSize(state);
}
BENCHMARK(BM_RawParse)->Unit(benchmark::kMillisecond);

void BM_LoadTree(benchmark::State& state) {
    size_t nodes = 0;
    // Building the installation before PeakMemory keeps the cost of making and writing the tree
    // out of the measured peak.
    inst();
    wdl::bench::PeakMemory peak;
    for (auto _ : state) {
        // Clearing the cache each round makes every load parse the file rather than reuse a cached
        // parse.
        wdl::ini::ClearCache();
        auto root = wdl::LoadTree(*inst().store);
        // The count is reset so the counter reports one load: 1 root, 32 folders and 2047 items,
        // 2080 in all.
        nodes = 0;
        wdl::ForEachNode(root.get(), [&](const wdl::ConfigNode&) { ++nodes; });
        benchmark::DoNotOptimize(root);
    }
    state.counters["nodes"] = double(nodes);
    state.counters["peak_rss_growth_MB"] = peak.growthMb();
    FileSize(state);
}
BENCHMARK(BM_LoadTree)->Unit(benchmark::kMillisecond);

void BM_WriteTree(benchmark::State& state) {
    inst();
    wdl::bench::PeakMemory peak;
    for (auto _ : state)
        benchmark::DoNotOptimize(wdl::WriteTree(*inst().store, *inst().tree));
    state.counters["peak_rss_growth_MB"] = peak.growthMb();
    FileSize(state);
}
BENCHMARK(BM_WriteTree)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
