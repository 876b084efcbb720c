// The activity-log ring: section `GuiLog` of the activity-log file, slots
// "i000" .. "i<size-1>" (four digits from slot 1000 on), each "time;text".
// The ring size is `MaxEntries` of section `GuiLog` in the tree file. The
// service's report thread writes; the console reads for its log view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wdl {

struct ConfigStore;
struct ConfigNode;

inline constexpr const char* kBannerStarted = "******** Orvanta Wardline service started ********";
inline constexpr const char* kBannerStopped = "******** Orvanta Wardline service stopped ********";
inline constexpr size_t kRingValueWidth = 767; // written values are cut here
inline constexpr size_t kRingReadWidth = 255;  // readers see this much of a value

// "i%03d".
std::string RingKey(int32_t slot);

// "[DisplayName] : result text", and ", explanation " when there is one.
std::string RingEntryText(const ConfigNode& node);

// The slot the next entry goes to, given the time of every slot (an empty
// slot has time 0): the first slot after 0 that is strictly older than slot
// 0, or slot 0 when none is. Entries of the same second as slot 0 count as
// newer.
int32_t RingWritePosition(int32_t size, const std::function<int64_t(int32_t)>& timeOf);

// The time of a value "time;text" and its text; 0 for an empty or malformed
// value (no digits, or no ';' after them).
int64_t ParseRingValue(std::string_view value, std::string* text);

// Reads slot `slot` (re-reading the section first when `reread`, otherwise
// from the section the store read last) and returns its time, copying its
// text (at most 255 characters of the value are seen). 0 for an empty or
// malformed slot.
int64_t ReadRingEntry(ConfigStore& store, int32_t slot, std::string& text, bool reread = true);
// Reads the ring section into the store (for a run of ReadRingEntry calls
// without re-reading). The bytes read.
uint32_t ReadRingSection(ConfigStore& store);
// Writes slot `slot` with the current time and `text` (line breaks become
// blanks, runs of '|' shrink to one, the value is cut at 767). 1 or 0.
int WriteRingEntry(const ConfigStore& store, int32_t slot, std::string_view text);

// The ring as the console's log view reads it: one whole-section read per
// pass, with no size limit (a ring of long entries passes 32 KB), and the
// slots looked up in memory afterwards.
class RingSnapshot {
  public:
    // Re-reads the section; the bytes read.
    size_t Read(ConfigStore& store);
    // Like ReadRingEntry on the section last read.
    int64_t Entry(int32_t slot, std::string& text) const;

  private:
    std::unordered_map<std::string, std::string> values_; // lower-case key -> value
};

// The writer's side of the ring, as the report thread keeps it: the size is
// read once at open, then every entry goes to the current position, which
// wraps at the size.
class ActivityRing {
  public:
    // Reads `MaxEntries` from the tree file and finds the write position.
    void Open(ConfigStore& store);
    // Writes one entry at the current position and advances it. 1 or 0; a
    // ring of no slots writes nothing.
    int Write(const ConfigStore& store, std::string_view text);
    int32_t size() const { return size_; }
    int32_t position() const { return position_; }

  private:
    int32_t size_ = 0;
    int32_t position_ = 0;
};

} // namespace wdl
