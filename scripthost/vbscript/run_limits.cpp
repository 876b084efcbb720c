/*
 * Ties memory charges and deadline polling to the interpreter that CurrentRun has recorded for the
 * current thread, so callers need no handle on the engine. Memory goes to a MemoryMeter shared by
 * pointer: chargeTo adds first, and if the total passes the limit it takes the bytes back and
 * raises 7. An array carries its charge in its shared_ptr deleter (ArrayCharge), where
 * ChargeElement, ResizeArray, MarkFixed and IsFixed find it through std::get_deleter. The deleter
 * gives the bytes back when the last reference goes. Outside a run nothing is charged, and arrays
 * made then carry no meter.
 */
#include "scripthost/vbscript/run_limits.h"

#include "scripthost/vbscript/interp.h"

namespace wdl::vbs {

using namespace automation;

namespace {

// The innermost CurrentRun on this thread, or null outside any run.
thread_local Interp* tRunning = nullptr;

// What an array's storage costs: its element slots, and the strings in them
// are charged when they are built.
constexpr int64_t kArrayOverhead = int64_t(sizeof(SafeArray)) + 64;

// Slots for `capacity` Variants plus the fixed overhead. Capacity 0 still costs kArrayOverhead, so
// even an empty array is charged.
int64_t storageBytes(size_t capacity) {
    return int64_t(capacity) * int64_t(sizeof(Variant)) + kArrayOverhead;
}

// Travels with the array: gives its charge back when the array goes, and
// says whether its size was fixed by Dim.
struct ArrayCharge {
    // Null for arrays made outside a run; such an array is never charged and gives nothing back.
    MeterPtr meter;
    int64_t bytes = 0;
    bool fixed = false;
    void operator()(SafeArray* a) {
        if (meter) meter->used.fetch_sub(bytes, std::memory_order_relaxed);
        delete a;
    }
};

MemoryMeter* runningMeter() {
    return tRunning ? tRunning->meter.get() : nullptr;
}

// The bytes are added before the comparison, so concurrent chargers see each other's bytes. A
// positive charge that ends above the limit is subtracted again before raising, which leaves the
// meter as it was. Zero and negative amounts, such as ChargeElement passes when a string shrinks,
// never raise.
void chargeTo(MemoryMeter& m, int64_t bytes) {
    int64_t now = m.used.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (bytes > 0 && now > m.limit.load(std::memory_order_relaxed)) {
        m.used.fetch_sub(bytes, std::memory_order_relaxed);
        Raise(7);
    }
}

} // namespace

// Keeps the previous interpreter so nested runs restore it when they end. Runs must end in reverse
// order of starting.
CurrentRun::CurrentRun(Interp* in) : prev_(tRunning) {
    tRunning = in;
}

CurrentRun::~CurrentRun() {
    tRunning = prev_;
}

Interp* RunningInterp() {
    return tRunning;
}

void PollRun() {
    if (tRunning) tRunning->pollNow();
}

void ChargeMemory(int64_t bytes) {
    if (MemoryMeter* m = runningMeter()) chargeTo(*m, bytes);
}

// Takes the meter explicitly, so a release still reaches the right budget after its run has ended.
void ReleaseMemory(const MeterPtr& meter, int64_t bytes) {
    if (meter) meter->used.fetch_sub(bytes, std::memory_order_relaxed);
}

// Clamped at zero because used can sit above limit for a moment, for example between the add and
// the rollback in chargeTo.
int64_t MemoryLeft() {
    MemoryMeter* m = runningMeter();
    if (!m) return INT64_MAX;
    return std::max<int64_t>(0, m->limit.load(std::memory_order_relaxed) -
                                    m->used.load(std::memory_order_relaxed));
}

// Binds to the running meter on first use and keeps it, so later adds and clear reach the same
// budget even after the run. Before binding and outside a run the call does nothing, and bytes_
// stays unchanged.
void MemoryCharge::add(int64_t bytes) {
    if (!meter_) {
        if (!tRunning) return;
        meter_ = tRunning->meter;
    }
    // Only growth is checked against the limit. bytes_ changes only after chargeTo returns, so a
    // refused charge leaves the total untouched.
    if (bytes > 0)
        chargeTo(*meter_, bytes);
    else
        meter_->used.fetch_sub(-bytes, std::memory_order_relaxed);
    bytes_ += bytes;
}

// Gives back the whole running total; a second call gives back nothing because bytes_ is zeroed.
void MemoryCharge::clear() {
    if (meter_) meter_->used.fetch_sub(bytes_, std::memory_order_relaxed);
    bytes_ = 0;
}

void CheckStringSize(size_t bytes) {
    if (!tRunning) return;
    tRunning->checkLength(bytes);
}

// Only strings count, by the byte length of their text; numbers, objects and nested arrays add
// nothing here.
int64_t ValueBytes(const Variant& v) {
    return v.isString() ? int64_t(v.str().size()) : 0;
}

// Charges only the change, to both the meter and the array's own total, so the deleter later gives
// back the right amount. Replacing a 10-byte string with a 4-byte one gives delta -6. Arrays
// without an ArrayCharge deleter or without a meter are skipped.
void ChargeElement(const ArrayPtr& a, const Variant& before, const Variant& after) {
    int64_t delta = ValueBytes(after) - ValueBytes(before);
    if (delta == 0) return;
    ArrayCharge* charge = std::get_deleter<ArrayCharge>(a);
    if (!charge || !charge->meter) return;
    chargeTo(*charge->meter, delta);
    charge->bytes += delta;
}

void MarkFixed(const ArrayPtr& a) {
    if (ArrayCharge* c = std::get_deleter<ArrayCharge>(a)) c->fixed = true;
}

bool IsFixed(const ArrayPtr& a) {
    ArrayCharge* c = std::get_deleter<ArrayCharge>(a);
    return c && c->fixed;
}

// Starts from an empty charged array, then grows it through ResizeArray, so the storage charge
// follows the capacity actually reserved.
ArrayPtr NewArray(size_t elements) {
    auto a = NewArray(std::vector<Variant>{});
    ResizeArray(a, elements);
    return a;
}

ArrayPtr NewArray(std::vector<Variant> items) {
    ArrayCharge charge;
    if (tRunning) {
        charge.meter = tRunning->meter;
        // Charged on capacity, not size, since capacity is what the vector holds.
        charge.bytes = storageBytes(items.capacity());
        for (const Variant& v : items)
            charge.bytes += ValueBytes(v);
        chargeTo(*charge.meter, charge.bytes);
        // A large allocation also polls, so a script building big arrays still notices its
        // deadline or an interrupt.
        if (charge.bytes >= int64_t(Interp::kLargeWork)) tRunning->pollNow();
    }
    std::unique_ptr<SafeArray> raw;
    // No deleter owns the charge yet, so if this allocation throws, the charge is returned by hand
    // before rethrowing.
    try {
        raw = std::make_unique<SafeArray>();
    } catch (...) {
        ReleaseMemory(charge.meter, charge.bytes);
        throw;
    }
    raw->bounds.push_back({0, uint32_t(items.size())});
    raw->data = std::move(items);
    // From here the deleter owns the charge and releases it with the array.
    return ArrayPtr(raw.release(), std::move(charge));
}

void ResizeArray(const ArrayPtr& a, size_t elements) {
    std::vector<Variant>& data = a->data;
    // Growth past capacity reserves at least double the current size. Going from 4 elements with
    // capacity 4 to 5 reserves 8, a delta of 4 Variant slots. Shrinking never lowers the charge.
    if (elements > data.capacity()) {
        size_t cap = std::max(elements, data.size() * 2);
        ArrayCharge* charge = std::get_deleter<ArrayCharge>(a);
        int64_t delta = storageBytes(cap) - storageBytes(data.capacity());
        // Charged before reserving and taken back if reserve throws. charge->bytes grows only once
        // the storage exists.
        if (charge && charge->meter) chargeTo(*charge->meter, delta);
        try {
            data.reserve(cap);
        } catch (...) {
            if (charge && charge->meter) charge->meter->used.fetch_sub(delta);
            throw;
        }
        if (charge && charge->meter) charge->bytes += delta;
        if (delta >= int64_t(Interp::kLargeWork)) PollRun();
    }
    data.resize(elements);
}

} // namespace wdl::vbs
