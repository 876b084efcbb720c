// A tree file of 50 MB of random bytes, as a damaged disk or a wrong file
// copied in its place would leave it: what opening the store and loading the
// tree cost in time and in peak memory. Goal: under 2 s and 64 MB.
//
//   config_garbage_bench
#include "bench/config/peak_memory.h"
#include "config/config_node.h"
#include "config/config_store.h"
#include "config/tree_file.h"
#include "ini/profile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

constexpr size_t kGarbageBytes = 50u * 1024 * 1024;

void BM_LoadGarbageTree(benchmark::State& state) {
    char tmpl[] = "/tmp/wdlgarbageXXXXXX";
    const std::string root = mkdtemp(tmpl);
    std::filesystem::create_directories(root + "/server/cfg");
    {
        // Written in small pieces, so that making the file does not raise
        // the peak the load is measured against.
        std::mt19937_64 random(42);
        std::ofstream out(root + "/server/cfg/config.wdf", std::ios::binary);
        std::string chunk(1 << 20, '\0');
        for (size_t done = 0; done < kGarbageBytes; done += chunk.size()) {
            for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
                uint64_t v = random();
                std::memcpy(&chunk[i], &v, 8);
            }
            out << chunk;
        }
    }
    wdl::bench::PeakMemory peak;
    for (auto _ : state) {
        wdl::ini::ClearCache();
        auto store = wdl::OpenStoreAt(root);
        auto tree = wdl::LoadTree(*store);
        benchmark::DoNotOptimize(tree.get());
    }
    state.counters["peak_rss_growth_MB"] = peak.growthMb();
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_LoadGarbageTree)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
