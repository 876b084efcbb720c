// The console on a tree of 2047 items in 32 folders (64 per folder), with a
// result for every item, offscreen. Measured side by side in one run:
//   anchor   LoadTree of the same tree file (wall, median of 5)
//   opening  store, document, models, show and the first paint (wall,
//            median of 5); goal under 300 ms
//   tick     read results, apply, refresh and sort the list of every item,
//            the result file rewritten before each (thread CPU, median of
//            20); goal under 20 ms
// Both are also printed as ratios to the anchor.
#include "bench/console/bench_support.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "console/core/console_document.h"
#include "console/ui/main_window.h"
#include "ini/profile.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wdl;
using bench::Clock;
using bench::Median;
using bench::SinceMs;

constexpr int kItems = 2047;
constexpr int kPerFolder = 64;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

std::vector<int32_t> WriteBenchTree(ConfigStore& store) {
    ConfigNode root(kRootId);
    root.DisplayName = "Root";
    root.Type = MonitorFolder;
    ConfigNode* folder = nullptr;
    std::vector<int32_t> items;
    int32_t id = 1700000000;
    for (int n = 0; n < kItems; ++n) {
        if (n % kPerFolder == 0) {
            auto f = std::make_unique<ConfigNode>(id++);
            f->DisplayName = "Folder " + std::to_string(n / kPerFolder);
            f->Type = MonitorFolder;
            folder = AppendChild(root, std::move(f));
        }
        auto item = std::make_unique<ConfigNode>(id);
        SetBuiltInDefaults(*item);
        item->DisplayName = "Host " + std::to_string(n) + " " + std::string(50, char('a' + n % 26));
        item->Type = MonitorIcmpPing;
        item->ParamServer = "host" + std::to_string(n) + ".example";
        item->Param[0] = "1000";
        item->Param[1] = "4";
        items.push_back(id++);
        AppendChild(*folder, std::move(item));
    }
    WriteTree(store, root);
    return items;
}

// A result for every item; `round` varies states, times and texts so that
// every tick changes rows and order.
void WriteResults(const ConfigStore& store, const std::vector<int32_t>& items, int round) {
    std::string text = "[Results]\r\n";
    text.reserve(items.size() * 120);
    const int64_t now = 1700000000 + round * 3;
    for (size_t i = 0; i < items.size(); ++i) {
        const int status = int((i + size_t(round)) % 4);
        text += std::to_string(items[i]) + "=" + std::to_string(status) + "||" +
                std::to_string(now - int64_t((i * 7 + size_t(round)) % 600)) + "||0||" +
                (status == 3 ? "Down for 00h 05m" : "") + "||Reply from host" + std::to_string(i) +
                ".example: " + std::to_string((i + size_t(round)) % 50) + " msec\r\n";
    }
    std::ofstream(store.resultFile, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string root = bench::OffscreenRoot("wdlconsolebench");
    QApplication app(argc, argv);

    auto setupStore = OpenStoreAt(root);
    const std::vector<int32_t> items = WriteBenchTree(*setupStore);
    WriteResults(*setupStore, items, 0);

    std::vector<double> anchor, opening, tick;
    for (int i = 0; i < 5; ++i) {
        ini::ClearCache();
        const auto t0 = Clock::now();
        auto tree = LoadTree(*setupStore);
        anchor.push_back(SinceMs(t0));
    }
    for (int i = 0; i < 5; ++i) {
        ini::ClearCache();
        const auto t0 = Clock::now();
        console::ConsoleDocument doc(OpenStoreAt(root));
        console::CMainFrame win(doc, {root, root + "/wrdprefs.ini"});
        win.refreshTimer().stop();
        win.resize(1280, 800);
        win.show();
        win.tick();
        win.grab(); // the first paint, every pane
        opening.push_back(SinceMs(t0));
    }
    {
        console::ConsoleDocument doc(OpenStoreAt(root));
        console::CMainFrame win(doc, {root, root + "/wrdprefs.ini"});
        win.refreshTimer().stop();
        win.show();
        win.items().sortBy(console::ColUpdate); // the oldest first: the order moves every tick
        for (int round = 1; round <= 20; ++round) {
            WriteResults(doc.store(), items, round);
            const double c0 = ThreadCpuMs();
            win.tick();
            tick.push_back(ThreadCpuMs() - c0);
        }
    }
    std::filesystem::remove_all(root);

    const double a = Median(anchor), o = Median(opening), t = Median(tick);
    std::printf("console on %d items in %d folders\n", kItems,
                (kItems + kPerFolder - 1) / kPerFolder);
    std::printf("  anchor  LoadTree            %8.2f ms (wall, median of 5)\n", a);
    std::printf("  opening store..first paint  %8.2f ms (wall, median of 5)  %6.2fx anchor  goal < "
                "300 ms\n",
                o, o / a);
    std::printf(
        "  tick    results..sort       %8.2f ms (CPU, median of 20)  %6.2fx anchor  goal < 20 ms\n",
        t, t / a);
    return 0;
}
