// CThreadCheck: the common base of the service's check threads. The
// dispatcher reserves a free thread, posts it a copy of an item, and gets
// the copy back through its own post work with the outcome code and text
// filled in. Each kind adds its resources (start and stop hooks) and its
// checks; the guard steps in front of every check live here.
#pragma once

#include "config/config_node.h"
#include "config/config_store.h"
#include "service/thread_base.h"
#include "service/thread_registry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wdl {

// Texts of the guard steps.
inline constexpr const char* kCheckNotInitialisedText =
    "INTERNAL ERROR: Unable to initialize thread";
// The system's own text, its spelling included.
inline constexpr const char* kCheckNotHandledText =
    "INTERNAL ERROR: Check cannnot be handled by this thread";
inline constexpr const char* kCheckOnHoldText = "On Hold";

class CThreadCheck : public CThreadBase {
  public:
    // `kind` is the pool the thread belongs to; `owner` (the dispatcher)
    // receives every outcome through its PostWork.
    // The thread opens its own store on the installation root.
    CThreadCheck(CThreadBase* owner, CheckPool kind, int index);
    ~CThreadCheck() override;

    CheckPool Kind() const { return kind_; }
    int Index() const { return index_; }
    // The accept test: is `type` one of the MonitorType codes of the kind.
    bool Accepts(int32_t type) const;
    // The thread's own store; nullptr when the root could not be opened.
    ConfigStore* Store() const { return store_.get(); }

    // Posts the dispatcher's copy of an item as command 1028. Without a
    // store the thread gets no record (and hands nothing back). 1, or -1
    // when the post failed; the copy is freed then.
    int PostWork(std::unique_ptr<ConfigNode> item) override;

  protected:
    // The guard steps, the check, then the hand-back.
    int OnWork(std::unique_ptr<ConfigNode> item) override;

    // The text of a resource the kind needs but does not have (outcome
    // Unknown), or nullptr when everything is there.
    virtual const char* MissingResource() const { return nullptr; }
    // Runs the check for record.Type and fills the outcome. False when the
    // kind accepts the type but has no check for it.
    virtual bool RunCheck(ConfigNode& record);

    static void SetOutcome(ConfigNode& record, int32_t code, const std::string& text);

  private:
    // Gives the record to the owner, then frees the reservation.
    void HandBack(std::unique_ptr<ConfigNode> record);

    CThreadBase* owner_;
    const CheckPool kind_;
    const int index_;
    std::unique_ptr<ConfigStore> store_;
};

} // namespace wdl
