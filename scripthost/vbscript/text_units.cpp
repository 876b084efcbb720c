/*
 * Maps UTF-16 code-unit positions to UTF-8 byte offsets and back. ASCII text needs no index. Other
 * text is scanned once by build into marks at every 64th code unit, and byteAt and unitAt start
 * from a nearby mark and step forward from there. The index of a long string is kept in a small
 * per-thread cache, keyed by a note stored on the Variant. Repeated use of the same unchanged
 * value then skips both the ASCII scan and the build.
 */
#include "scripthost/vbscript/text_units.h"

#include "scripthost/vbscript/unicode_text.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wdl::vbs {

namespace {

// Spacing of marks in code units, which bounds how far a lookup steps.
constexpr size_t kMarkEvery = 64;

// Notes kept with string values: 1 plain ASCII, 2 and up the number of an
// index in this thread's cache (numbers are never reused, so a note from
// another thread or an index that left the cache just means building it
// again).
constexpr uint32_t kAsciiNote = 1;
// Shared by all threads so that a note handed out on one thread never matches another thread's
// entry.
std::atomic<uint32_t> gNextNote{2};

struct CacheEntry {
    uint32_t note = 0;
    std::shared_ptr<const void> index;
};
constexpr size_t kCacheSize = 8;
// Eight slots, replaced round-robin; an index pushed out is rebuilt on its next use.
thread_local CacheEntry tCache[kCacheSize];
thread_local size_t tNextSlot = 0;

bool allAscii(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size(), i = 0;
    // Eight bytes at a time: any byte with its top bit set makes the masked word non-zero.
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// Code units and bytes of the character at `b`.
inline size_t step(std::string_view s, size_t b, size_t& units) {
    unsigned char c = static_cast<unsigned char>(s[b]);
    if (c < 0x80) {
        units = 1;
        return 1;
    }
    size_t len;
    bool valid;
    uint32_t cp = DecodeUtf8At(s, b, len, valid);
    // The decoder's len says how far to move, also for an invalid sequence.
    units = valid && cp > 0xFFFF ? 2 : 1;
    return len;
}

} // namespace

std::shared_ptr<const TextUnits::Index> TextUnits::build(std::string_view s) {
    auto ix = std::make_shared<Index>();
    ix->marks.reserve(s.size() / kMarkEvery + 1);
    size_t u = 0;
    for (size_t b = 0; b < s.size();) {
        // A mark is pushed at the first character that reaches the next multiple of 64 units. A
        // surrogate pair can step past that multiple: one ASCII character followed by pairs gives
        // units 0, 1, 3, ..., 63, 65, so mark 1 sits at unit 65.
        if (u >= ix->marks.size() * kMarkEvery) ix->marks.push_back({u, b});
        size_t units;
        b += step(s, b, units);
        u += units;
    }
    ix->units = u;
    return ix;
}

TextUnits::TextUnits(std::string_view s) : s_(s), ascii_(allAscii(s)) {
    if (!ascii_) index_ = build(s);
}

TextUnits::TextUnits(const automation::Variant& v) : s_(v.str()) {
    uint32_t note = v.textNote();
    // A value noted as ASCII keeps ascii_ true and builds nothing.
    if (note == kAsciiNote) return;
    if (note > kAsciiNote) {
        for (const CacheEntry& e : tCache)
            if (e.note == note) {
                ascii_ = false;
                index_ = std::static_pointer_cast<const Index>(e.index);
                return;
            }
    }
    if (allAscii(s_)) {
        v.setTextNote(kAsciiNote);
        return;
    }
    ascii_ = false;
    index_ = build(s_);
    // Short strings are cheap to index again; long ones are kept.
    if (s_.size() >= 256) {
        uint32_t fresh = gNextNote.fetch_add(1, std::memory_order_relaxed);
        if (fresh < 2) fresh = gNextNote.fetch_add(2, std::memory_order_relaxed);
        CacheEntry& slot = tCache[tNextSlot++ % kCacheSize];
        slot.note = fresh;
        slot.index = index_;
        v.setTextNote(fresh);
    }
}

size_t TextUnits::size() const {
    return ascii_ ? s_.size() : index_->units;
}

size_t TextUnits::byteAt(size_t u) const {
    if (ascii_) return std::min(u, s_.size());
    // u at or past the end maps to the end of the text.
    if (u >= index_->units) return s_.size();
    const auto& m = index_->marks;
    // Mark k normally starts at unit 64k, clamped to the last mark. For u = 64 with mark 1 at unit
    // 65, the step back starts from mark 0 instead.
    size_t k = std::min(u / kMarkEvery, m.size() - 1);
    if (m[k].unit > u) --k; // a pair pushed this mark one unit on
    size_t b = m[k].byte, cu = m[k].unit;
    // Stops once cu reaches or passes u. If u falls inside a pair, the loop ends after the pair,
    // at the next character's byte.
    while (cu < u && b < s_.size()) {
        size_t units;
        b += step(s_, b, units);
        cu += units;
    }
    return b;
}

size_t TextUnits::unitAt(size_t target) const {
    if (ascii_) return std::min(target, s_.size());
    const auto& m = index_->marks;
    if (m.empty()) return 0;
    // Finds the last mark whose byte is at or before target, and steps forward from it.
    auto it = std::upper_bound(m.begin(), m.end(), target,
                               [](size_t b, const Mark& mk) { return b < mk.byte; });
    const Mark& mk = it == m.begin() ? m.front() : *(it - 1);
    size_t b = mk.byte, u = mk.unit;
    while (b < target && b < s_.size()) {
        size_t units;
        b += step(s_, b, units);
        u += units;
    }
    return u;
}

} // namespace wdl::vbs
