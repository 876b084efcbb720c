// Notification Setup on a tree file of 2047 items, offscreen: open the sheet
// and show all four pages, then OK (every section written), 20 runs each,
// wall medians. Side by side in the same run: Python's configparser reads
// the four sections of the same file and writes the file four times (the
// interpreter's start excluded). Goals: open and OK each at most 150 ms and
// at most 0.2x the configparser run.
#include "bench/console/bench_support.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "config/profile.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "console/ui/options_pages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace wdl;
using bench::Clock;
using bench::Median;
using bench::SinceMs;

constexpr int kItems = 2047;

void WriteBenchTree(ConfigStore& store) {
    ConfigNode root(kRootId);
    root.DisplayName = "Root";
    root.Type = MonitorFolder;
    for (int n = 0; n < kItems; ++n) {
        auto item = std::make_unique<ConfigNode>(1000 + n);
        SetBuiltInDefaults(*item);
        item->DisplayName = "Host " + std::to_string(n);
        item->Type = MonitorIcmpPing;
        item->ParamServer = "host" + std::to_string(n) + ".example";
        AppendChild(root, std::move(item));
    }
    WriteTree(store, root);
    SmtpSettings smtp;
    smtp.Server = "127.0.0.1";
    smtp.DefaultRecipients = "a@x.org;b@x.org";
    WriteSmtp(store, smtp);
    WriteNetSend(store, NetSendSettings{"desk1;desk2"});
    WriteSms(store, SmsSettings{});
    WritePager(store, PagerSettings{});
}

// Milliseconds configparser takes for the same work, measured inside Python.
double ConfigParserMs(const std::string& file) {
    const std::string script = "import configparser,time\n"
                               "t=time.perf_counter()\n"
                               "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
                               "c.optionxform=str\n"
                               "c.read('" +
                               file +
                               "',encoding='utf-8')\n"
                               "v=[dict(c[s]) for s in ('SMTP','NetSend','Sms','Pager')]\n"
                               "for i in range(4):\n"
                               "    with open('" +
                               file +
                               ".py','w',encoding='utf-8') as f: c.write(f)\n"
                               "print((time.perf_counter()-t)*1000)\n";
    const std::string cmd = "python3 -c \"" + script + "\"";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    double ms = -1;
    if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    ::pclose(p);
    return ms;
}

// The offscreen platform's notices about what it cannot do say nothing here.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(Quiet);
    const std::string root = bench::OffscreenRoot("wdloptionsbench");
    QApplication app(argc, argv);

    auto store = OpenStoreAt(root);
    WriteBenchTree(*store);
    std::vector<double> open, ok, py;
    for (int i = 0; i < 20; ++i) {
        ini::ClearCache();
        auto t0 = Clock::now();
        std::unique_ptr<console::GlobalSheet> sheet(
            console::MakeNotificationSheet(nullptr, *store));
        sheet->show();
        for (int p = 0; p < sheet->tabs()->count(); ++p)
            sheet->tabs()->setCurrentIndex(p);
        QCoreApplication::processEvents();
        open.push_back(SinceMs(t0));
        // A changed value, so that OK has something to write.
        dynamic_cast<console::CPropPageGlobalSMTP*>(sheet->page(0))
            ->server->setText(QString::fromStdString("mail" + std::to_string(i)));
        t0 = Clock::now();
        sheet->accept();
        ok.push_back(SinceMs(t0));
    }
    for (int i = 0; i < 5; ++i)
        py.push_back(ConfigParserMs(store->treeFile));
    const auto size = std::filesystem::file_size(store->treeFile);
    std::filesystem::remove_all(root);

    const double o = Median(open), k = Median(ok), c = Median(py);
    std::printf("Notification Setup on %d items (%.1f MB)\n", kItems, double(size) / 1e6);
    std::printf("  configparser read + 4 writes %8.2f ms (median of 5)\n", c);
    std::printf("  open, four pages shown       %8.2f ms (median of 20)  %5.2fx configparser  "
                "goal <= 150 ms, <= 0.2x\n",
                o, o / c);
    std::printf("  OK, four sections written    %8.2f ms (median of 20)  %5.2fx configparser  "
                "goal <= 150 ms, <= 0.2x\n",
                k, k / c);
    return 0;
}
