// Values are reference counted, so objects that hold each other (two class
// instances in each other's fields, a dictionary holding itself, an array in
// an object's field that holds the object) keep each other alive after the
// script has let go of them. The objects a run makes that can hold script
// values register here; when the engine goes, those that nothing outside
// them still holds give up their values, which frees the cycles.
#pragma once

#include "automation/dispatch.h"

#include <memory>
#include <mutex>
#include <vector>

namespace wdl::vbs {

using Value = automation::Variant;
class CycleRegistry;

// An object that holds script values. Unlinks itself when it goes, from
// whatever thread lets go of it last.
class ValueHolder {
  public:
    ValueHolder() = default;
    ValueHolder(const ValueHolder&) = delete;
    ValueHolder& operator=(const ValueHolder&) = delete;

    // Every value held, each once (keys too).
    virtual void ForEachValue(void (*visit)(const Value&, void*), void* context) const = 0;
    // Moves every value held to `out`; the object is then empty.
    virtual void TakeValues(std::vector<Value>& out) = 0;

  protected:
    ~ValueHolder();

  private:
    friend class CycleRegistry;
    std::shared_ptr<CycleRegistry> registry_;
    std::weak_ptr<automation::IDispatch> self_;
    ValueHolder* prev_ = nullptr;
    ValueHolder* next_ = nullptr;
};

class CycleRegistry : public std::enable_shared_from_this<CycleRegistry> {
  public:
    // `self` owns `holder` (the same object seen as a dispatch object).
    void add(ValueHolder& holder, const automation::DispatchPtr& self);
    // Empties the registered objects that are held only by registered
    // objects (directly or through arrays), and releases what they held.
    // Objects something else holds (a variable of the host, a live frame)
    // keep their values, and so does all they reach.
    void breakCycles();

  private:
    friend class ValueHolder;
    void remove(ValueHolder& holder);
    std::mutex mutex_;
    ValueHolder* head_ = nullptr;
};

// Registers `holder` with the registry of the run going on on this thread,
// if there is one.
void RegisterWithRun(ValueHolder& holder, const automation::DispatchPtr& self);

} // namespace wdl::vbs
