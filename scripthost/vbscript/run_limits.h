// What bounds one run of a script beyond call depth: the deadline and
// Interrupt(), which long built-ins poll between pieces of their work, and
// the memory budget that strings, arrays and dictionaries are charged to.
// The built-ins reach the run through the thread they run on, so that the
// runtime library needs no handle on the engine.
#pragma once

#include "automation/variant.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace wdl::vbs {

class Interp;

// The bytes a script holds, against its budget. Arrays keep a reference, so
// the meter outlives an engine whose arrays the host still holds.
struct MemoryMeter {
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> limit{int64_t(256) << 20};
};
using MeterPtr = std::shared_ptr<MemoryMeter>;

// Marks `in` as the interpreter running on this thread while it lives.
class CurrentRun {
  public:
    explicit CurrentRun(Interp* in);
    ~CurrentRun();
    CurrentRun(const CurrentRun&) = delete;
    CurrentRun& operator=(const CurrentRun&) = delete;

  private:
    Interp* prev_;
};
Interp* RunningInterp();

// Throws the abort of the running script when its deadline has passed or it
// was interrupted; nothing outside a run. Cheap enough for every few
// kilobytes of work.
void PollRun();

// Charges `bytes` to the running script's budget; 7 "Out of memory" when
// that would go past it (nothing is charged then).
void ChargeMemory(int64_t bytes);
void ReleaseMemory(const MeterPtr& meter, int64_t bytes);
// What is left of the running script's budget (INT64_MAX outside a run),
// for work memory a library takes that is not charged (RegExp backtracking).
int64_t MemoryLeft();

// A running total charged to the budget of the script that was running when
// it first grew, given back when it goes (a dictionary's items).
class MemoryCharge {
  public:
    MemoryCharge() = default;
    ~MemoryCharge() { clear(); }
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;
    // 7 "Out of memory" when the budget does not allow it (nothing charged).
    void add(int64_t bytes);
    void clear();

  private:
    MeterPtr meter_;
    int64_t bytes_ = 0;
};

// A string of `bytes` about to be built: 7 when it is longer than the
// longest string allowed or than what is left of the budget.
void CheckStringSize(size_t bytes);

// An array whose element storage is charged to the running script and
// handed back when the array goes. `elements` are created Empty.
automation::ArrayPtr NewArray(size_t elements);
automation::ArrayPtr NewArray(std::vector<automation::Variant> items);
// The bytes a value brings into an array: the text of strings.
int64_t ValueBytes(const automation::Variant& v);
// An element of `a` goes from `before` to `after`: the array's charge
// follows, 7 when the budget does not allow it.
void ChargeElement(const automation::ArrayPtr& a, const automation::Variant& before,
                   const automation::Variant& after);
// Arrays declared with their size (Dim a(5)) cannot be ReDimmed (error 10).
void MarkFixed(const automation::ArrayPtr& a);
bool IsFixed(const automation::ArrayPtr& a);
// Resizes the element storage of an array made by NewArray (or any other)
// in place; growth reserves by doubling so that growing by one element at
// a time costs O(1) per element.
void ResizeArray(const automation::ArrayPtr& a, size_t elements);

} // namespace wdl::vbs
