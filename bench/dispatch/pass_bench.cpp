// One scheduling pass of the dispatcher over a full tree (2047 items) of
// which none is due, with an empty MonitorNow section: every item then asks
// for a monitor-now request. Goal: under 5 ms of processor time per pass.
// For comparison, the same lookups as one control-file read per item.
#include "config/config_store.h"
#include "config/control_file.h"
#include "ini/profile.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "service/dispatcher.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kItems = 2047;

std::unique_ptr<wdl::ConfigStore> OpenOn(const std::string& root) {
    auto s = std::make_unique<wdl::ConfigStore>();
    s->root = root;
    s->treeFile = wdl::BuildPath(root, wdl::kTreeFileRel);
    s->resultFile = wdl::BuildPath(root, wdl::kResultFileRel);
    s->activityLog = wdl::BuildPath(root, wdl::kActivityLogRel);
    s->historyDir = wdl::BuildPath(root, wdl::kHistoryDirRel);
    s->controlFile = wdl::BuildPath(root, wdl::kControlFileRel);
    wdl::LoadDefaultNode(*s);
    return s;
}

// A root with a tree of kItems ping items that are never due by interval
// and a control file whose MonitorNow section holds no request.
struct Root {
    Root() {
        char tmpl[] = "/tmp/wdlbenchXXXXXX";
        path = mkdtemp(tmpl);
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl"})
            std::filesystem::create_directories(path + "/" + d);
        auto store = OpenOn(path);
        wdl::ConfigNode root(wdl::kRootId);
        root.DisplayName = "Root";
        root.Type = 1;
        for (int k = 0; k < kItems; ++k) {
            auto n = std::make_unique<wdl::ConfigNode>(100000 + k);
            n->DisplayName = "item " + std::to_string(k);
            n->Type = 10;
            n->Interval = -1;
            wdl::AppendChild(root, std::move(n));
        }
        wdl::WriteTree(*store, root);
        // What a read of a missing section leaves behind.
        std::ofstream(store->controlFile, std::ios::app) << "[MonitorNow]\r\nEXISTS=1\r\n";
    }
    ~Root() {
        wdl::ini::ClearCache();
        std::filesystem::remove_all(path);
    }
    std::string path;
};

void BM_PassNothingDue(benchmark::State& state) {
    Root root;
    wdl::CheckTable checks;
    wdl::CThreadDispatcher dispatcher(OpenOn(root.path), nullptr, checks);
    dispatcher.Reload();
    for (auto _ : state) dispatcher.RunPass();
    state.counters["items"] = double(dispatcher.PassItems().size());
}
BENCHMARK(BM_PassNothingDue)->Unit(benchmark::kMillisecond);

// The same requests asked the plain way, one section read per item.
void BM_RequestLookupsOneReadEach(benchmark::State& state) {
    Root root;
    auto store = OpenOn(root.path);
    for (auto _ : state)
        for (int k = 0; k < kItems; ++k)
            benchmark::DoNotOptimize(wdl::TakeCheckRequest(*store, 100000 + k));
}
BENCHMARK(BM_RequestLookupsOneReadEach)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
