// Two measurements of the action thread:
//
//   action_bench mail HOST PORT COUNT
//     COUNT failure events, one e-mail each, through the action thread and
//     the real mail object to an SMTP sink: wall time from the first event
//     queued to the last message sent.
//
//   action_bench report COUNT [PORT]
//     COUNT final results of items that have just failed, handled by the
//     report thread's own code (result file, activity log, text log, history,
//     the event queued). With PORT the e-mail action is on and its server
//     (127.0.0.1:PORT) never answers; without it no action runs. Prints the
//     report thread's time per update.
//
//   action_bench run COUNT PROGRAM
//     COUNT starts of PROGRAM through the program action, its command line
//     with three tags, each expanded to a quoted argument. Prints the time
//     until every start has returned, the CPU time of this process (reaper
//     included) per start, and the time until every child has ended and
//     been reaped.
#include "config/config_store.h"
#include "config/globals.h"
#include "config/monitor_types.h"
#include "service/actions/action_notify_email.h"
#include "service/actions/action_run.h"
#include "service/report_thread.h"
#include "tests/support/harness.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace wdl;
namespace fs = std::filesystem;

namespace {

struct Root {
    Root() {
        char tmpl[] = "/tmp/wdlactionbench-XXXXXX";
        path = mkdtemp(tmpl);
        for (const char* d :
             {"server/cfg", "server/res", "server/db", "server/ctrl", "server/logs"})
            fs::create_directories(path + "/" + d);
    }
    ~Root() { fs::remove_all(path); }
    std::string path;
};

ConfigNode FailedItem(int32_t id) {
    ConfigNode n(id);
    n.DisplayName = "item " + std::to_string(id);
    n.Type = MonitorIcmpPing;
    n.ParamServer = "host" + std::to_string(id) + ".example.org";
    n.Errors2Failure = 1;
    n.run.reported = 1;
    n.run.status = StatusFailure;
    n.run.previousStatus = StatusError;
    n.run.errorCount = 1;
    n.run.resultText = "Request timed out";
    n.NotifyMailOffline = {1, 0, "sink@example.org"};
    return n;
}

// Counts the events that have been through every slot before it.
class Tally : public CAction {
  public:
    explicit Tally(std::atomic<int>& n) : n_(n) {}
    void Execute(const ConfigNode&, bool, bool) override { ++n_; }

  private:
    std::atomic<int>& n_;
};

// User and system time of the whole process so far.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Mail(const std::string& host, int port, int count) {
    Root root;
    auto store = OpenStoreAt(root.path);
    SmtpSettings smtp;
    smtp.Server = host;
    smtp.SenderEmail = "bench@example.org";
    WriteSmtp(*store, smtp);
    std::atomic<int> done{0};
    CThreadAction thread(OpenStoreAt(root.path));
    thread.SetAction(ActionSlot::EmailSms,
                     std::make_unique<CActionNotifyEmail>(*thread.Store(), port));
    thread.SetAction(ActionSlot::Pager, std::make_unique<Tally>(done));
    thread.Start();
    while (!thread.IsInitialised())
        usleep(1000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        thread.PostEvent(FailedItem(1000 + i), true, false);
    while (done.load() < count)
        usleep(200);
    const double s = Seconds(start);
    std::printf("%d events, one e-mail each, in %.2f s (%.0f/s)\n", count, s, count / s);
    thread.Stop();
    thread.EndThread(5000);
    return 0;
}

int Report(int count, int port) {
    Root root;
    auto store = OpenStoreAt(root.path);
    SmtpSettings smtp;
    smtp.Server = "127.0.0.1";
    WriteSmtp(*store, smtp);
    auto report = std::make_unique<CThreadReport>(OpenStoreAt(root.path));
    if (port > 0)
        report->SetAction(ActionSlot::EmailSms,
                          std::make_unique<CActionNotifyEmail>(*report->ActionStore(), port));
    report->Start();
    std::vector<ConfigNode> items;
    for (int i = 0; i < count; ++i)
        items.push_back(FailedItem(1000 + i));
    const auto start = std::chrono::steady_clock::now();
    for (const ConfigNode& n : items)
        report->HandleUpdate(n);
    const double s = Seconds(start);
    std::printf("%d updates, e-mail %s: %.1f us per update (%d events queued)\n", count,
                port > 0 ? "on, server silent" : "off", s * 1e6 / count,
                report->ActionThread()->Queued());
    // The action thread sits in a send that will wait for its timeout: the
    // process ends without waiting for it.
    std::fflush(stdout);
    _exit(0);
}

int Run(int count, const std::string& program) {
    Root root;
    auto store = OpenStoreAt(root.path);
    CActionRun action(*store);
    ConfigNode item = FailedItem(1000);
    item.RunExeOffline = {1, program + " <%DISPLAYNAME%> <%SERVER%> <%RESULT%>"};
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        action.Execute(item, true, false);
    const double started = Seconds(start);
    const double cpu = CpuSeconds() - cpuBefore;
    // Reaped in the background: done once no child of ours is left.
    while (!test::childrenOf(::getpid()).empty())
        usleep(1000);
    const double reaped = Seconds(start);
    std::printf("%d starts in %.3f s (%.0f us each, %.0f us CPU), all reaped after %.3f s\n", count,
                started, started * 1e6 / count, cpu * 1e6 / count, reaped);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "mail" && argc == 5) return Mail(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "report" && (argc == 3 || argc == 4))
        return Report(std::atoi(argv[2]), argc == 4 ? std::atoi(argv[3]) : 0);
    if (mode == "run" && argc == 4) return Run(std::atoi(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: action_bench mail HOST PORT COUNT | report COUNT [PORT] | run "
                         "COUNT PROGRAM\n");
    return 2;
}
