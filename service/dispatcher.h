// CThreadDispatcher: the one thread that owns the service's copy of the item
// tree. On a quiet tick it reloads the tree when the console changed it (or
// a reload was requested with SIGHUP) and
// runs a scheduling pass (at most one every 5 seconds): due items go to the
// first free check thread that accepts their type. Outcomes come back
// through PostWork as the check thread's copy and are turned into the item's
// new state, which goes on to the report thread as a copy. At stop every node
// is recorded as stopped in the history.
#pragma once

#include "config/config_node.h"
#include "config/config_store.h"
#include "service/thread_base.h"
#include "service/thread_registry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace wdl {

class CThreadReport;

inline constexpr size_t kMaxPassItems = 2047;
inline constexpr int64_t kPassGapSeconds = 5;

class CThreadDispatcher : public CThreadBase {
  public:
    // Opens the service's own store on the installation root. `report`
    // receives every update (it may be null); `checks` is the service's
    // check table, filled before Start and unchanged while the thread runs.
    CThreadDispatcher(CThreadBase* report, const CheckTable& checks);
    // On a store the caller opened (tests, tools); `interval` is the tick.
    CThreadDispatcher(std::unique_ptr<ConfigStore> store, CThreadBase* report,
                      const CheckTable& checks, uint32_t interval = kThreadInterval);
    ~CThreadDispatcher() override;

    // Reports success whatever happens: the service does not depend on it.
    int Start() override;

    // One scheduling pass: collect, sort, schedule. Runs from the tick on the
    // dispatcher thread; public for benchmarks and tools that drive an
    // object whose thread is not running.
    void RunPass();
    // Loads the tree now (keeping run-time state by id); dispatcher thread.
    void Reload();
    // The items of the last pass, in pass order.
    const std::vector<ConfigNode*>& PassItems() const { return items_; }
    const ConfigNode* Tree() const { return tree_.get(); }
    // Scheduling passes run so far (any thread may ask).
    uint64_t PassCount() const { return passes_.load(); }

  protected:
    int OnTick() override;
    // An outcome: the check thread's copy of an item.
    int OnWork(std::unique_ptr<ConfigNode> item) override;
    // Records every node as stopped, then clears the initialised flag.
    int OnStop() override;

    // Gives the item to the first free, initialised check thread accepting
    // its type. False when there is none (the item waits for a later pass).
    virtual bool Dispatch(ConfigNode& item);

  private:
    void Collect();
    void SortByLastCheck();
    void SchedulePass();
    // Whether the item has a monitor-now request; a request found is taken
    // (deleted from the control file). The section is read once per pass.
    bool TakeRequest(int32_t id);
    void PostToReport(const ConfigNode& item);
    void ReportTreeShape();

    std::unique_ptr<ConfigStore> store_;
    CThreadBase* report_;
    CThreadReport* reportThread_; // report_ when it is the service's report thread
    const CheckTable& checks_;
    std::unique_ptr<ConfigNode> tree_;
    int32_t lastStamp_ = 0;
    uint32_t lastPass_ = 0;
    std::vector<ConfigNode*> items_;
    std::atomic<uint64_t> passes_{0};
    bool warnedNoRoot_ = false;
    size_t reportedLeftOut_ = 0;

    // The MonitorNow section of this pass, read on first need.
    bool requestsRead_ = false;
    std::unordered_map<std::string, long> requests_;
};

} // namespace wdl
