// Check threads on real threads in tests: an installation root for their
// own stores, a stand-in for the dispatcher that keeps what they hand back,
// and one request's round trip.
#pragma once

#include "service/checks/thread_check.h"
#include "service/thread_base.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wdl::test {

// An installation root for the threads' own stores.
class StoreRoot {
  public:
    StoreRoot() {
        for (const char* d : {"server/cfg", "server/res", "server/db", "server/ctrl"})
            std::system(("mkdir -p '" + dir_ / d + "'").c_str());
        // The default item is there, so opening a store does not wait for it.
        writeFile(dir_ / "server/cfg/config.wdf", "[2]\r\nDisplayName=Default\r\n");
        std::string reg = dir_ / "registry.ini";
        writeFile(reg, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\n"
                       "RootDirectory=" +
                           dir_.path() + "\r\n");
        const char* old = getenv("WDL_REGISTRY");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("WDL_REGISTRY", reg.c_str(), 1);
    }
    ~StoreRoot() {
        if (hadOld_)
            setenv("WDL_REGISTRY", old_.c_str(), 1);
        else
            unsetenv("WDL_REGISTRY");
    }

  private:
    TempDir dir_{"wdlchecks"};
    bool hadOld_ = false;
    std::string old_;
};

// Stands in for the dispatcher: keeps what the check threads hand back.
class Collector : public CThreadBase {
  public:
    Collector() : CThreadBase("CThreadDispatcher", kThreadInterval) {}
    int PostWork(std::unique_ptr<ConfigNode> item) override {
        std::lock_guard<std::mutex> g(lock_);
        got_.push_back(std::move(item));
        return 1;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock_);
        return got_.size();
    }
    ConfigNode Take(size_t i) {
        std::lock_guard<std::mutex> g(lock_);
        return *got_.at(i);
    }

  private:
    std::mutex lock_;
    std::vector<std::unique_ptr<ConfigNode>> got_;
};

// A request as the dispatcher posts it.
inline std::unique_ptr<ConfigNode> Item(int32_t id, int32_t type, int32_t onHold = 0) {
    auto n = std::make_unique<ConfigNode>(id);
    n->Type = type;
    n->OnHold = onHold;
    n->ParamServer = "127.0.0.1";
    n->Param[0] = "1000";
    // Left by nobody: shows whether a guard step touched the outcome.
    n->run.outcomeCode = 9;
    n->run.outcomeText = "untouched";
    return n;
}

// Posts one request to a started thread and waits for the hand-back.
inline ConfigNode RoundTrip(CThreadCheck& thread, Collector& owner,
                            std::unique_ptr<ConfigNode> item) {
    size_t before = owner.Count();
    EXPECT_TRUE(
        waitUntil([&] { return thread.GetState() == kThreadRunning; }, std::chrono::seconds(10)));
    EXPECT_TRUE(thread.Reserve());
    EXPECT_EQ(thread.PostWork(std::move(item)), 1);
    EXPECT_TRUE(waitUntil([&] { return owner.Count() > before && !thread.IsReserved(); },
                          std::chrono::seconds(20)));
    return owner.Count() > before ? owner.Take(before) : ConfigNode();
}

} // namespace wdl::test
