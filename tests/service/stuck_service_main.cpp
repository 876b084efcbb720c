// wdlsrvc with one planted check thread that gets stuck in its work and
// never comes back: for the test of the shutdown wait. Test build only.
#include "service/service_main.h"
#include "service/thread_base.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

class CThreadCheckStuck : public wdl::CThreadBase {
  public:
    explicit CThreadCheckStuck(int index)
        : CThreadBase("CThreadCheckStuck" + std::to_string(index), wdl::kThreadInterval) {}
    int OnStart() override {
        CThreadBase::OnStart();
        PostWork(std::make_unique<wdl::ConfigNode>());
        return 1;
    }
    int OnWork(std::unique_ptr<wdl::ConfigNode>) override {
        fprintf(stderr, "stuck check thread: in its work\n");
        fflush(stderr);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1)); // a call that never returns
    }
};

} // namespace

int main(int argc, char** argv) {
    wdl::ThreadFactories threads = wdl::RegisteredThreads();
    threads.checks[size_t(wdl::CheckPool::Http)] = [](wdl::CThreadBase*, int index) {
        return std::make_unique<CThreadCheckStuck>(index);
    };
    return wdl::ServiceEntry(argc, argv, threads);
}
