#include "config/activity_ring.h"

#include "config/config_node.h"
#include "config/config_store.h"
#include "config/globals.h"
#include "ini/ini_file.h"
#include "ini/profile.h"
#include "config/text_clean.h"
#include "platform/clock.h"

#include <cstdio>
#include <unordered_map>

namespace wdl {

namespace {

constexpr const char* kSection = "GuiLog";

// Slot number of a key "iNNN", or -1.
// Keys compare without regard to case, as every key lookup of the INI layer
// does: a slot spelled "I005" is the slot a write of "i005" goes to.
int32_t SlotOfKey(std::string_view spelled) {
    const std::string key = ini::LowerAscii(spelled);
    if (key.size() < 4 || key.size() > 11 || key[0] != 'i') return -1;
    int64_t n = 0;
    for (char c : key.substr(1)) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    if (n > INT32_MAX || RingKey(int32_t(n)) != key) return -1;
    return int32_t(n);
}

} // namespace

std::string RingKey(int32_t slot) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "i%03d", int(slot));
    return buf;
}

std::string RingEntryText(const ConfigNode& node) {
    std::string text = "[" + node.DisplayName + "] : " + node.run.resultText;
    if (!node.run.explanation.empty()) text += ", " + node.run.explanation + " ";
    return text;
}

int32_t RingWritePosition(int32_t size, const std::function<int64_t(int32_t)>& timeOf) {
    if (size <= 0) return 0;
    const int64_t first = timeOf(0);
    for (int32_t slot = 1; slot < size; ++slot)
        if (timeOf(slot) < first) return slot;
    return 0;
}

int64_t ParseRingValue(std::string_view value, std::string* text) {
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    size_t digits = i;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9')
        ++i;
    if (i == digits || i >= value.size() || value[i] != ';') return 0;
    int64_t t = 0;
    for (size_t k = digits; k < i; ++k) {
        if (t > (INT64_MAX - 9) / 10) return 0;
        t = t * 10 + (value[k] - '0');
    }
    if (text) *text = std::string(value.substr(i + 1));
    return t;
}

uint32_t ReadRingSection(ConfigStore& store) {
    return ReadSection(store, kSection, store.activityLog);
}

int64_t ReadRingEntry(ConfigStore& store, int32_t slot, std::string& text, bool reread) {
    if (reread) ReadRingSection(store);
    text.clear();
    std::string value = GetString(store, RingKey(slot).c_str(), "", kRingReadWidth);
    std::string parsed;
    int64_t t = ParseRingValue(value, &parsed);
    if (t != 0) text = std::move(parsed);
    return t;
}

int WriteRingEntry(const ConfigStore& store, int32_t slot, std::string_view text) {
    std::string value = std::to_string(Clock::get().now()) + ";" + FieldText(text, kRingValueWidth);
    value = CutToWidth(value, kRingValueWidth);
    return PutString(kSection, RingKey(slot).c_str(), value.c_str(), store.activityLog);
}

size_t RingSnapshot::Read(ConfigStore& store) {
    values_.clear();
    std::string list;
    ReadWholeSection(store, kSection, store.activityLog, list);
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\0', pos);
        if (end == std::string::npos) end = list.size();
        std::string_view line(list.data() + pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The first line of a key wins, and keys compare without regard to
        // case, as with every key lookup.
        values_.emplace(ini::LowerAscii(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
    return list.size();
}

int64_t RingSnapshot::Entry(int32_t slot, std::string& text) const {
    text.clear();
    auto it = values_.find(RingKey(slot));
    if (it == values_.end()) return 0;
    std::string parsed;
    int64_t t = ParseRingValue(std::string_view(it->second).substr(0, kRingReadWidth), &parsed);
    if (t != 0) text = std::move(parsed);
    return t;
}

void ActivityRing::Open(ConfigStore& store) {
    GuiLogSettings settings;
    ReadGuiLog(store, settings);
    size_ = settings.MaxEntries > 0 ? settings.MaxEntries : 0;
    position_ = 0;
    if (size_ == 0) return;

    // One read of the whole section (a full ring of long entries is far
    // larger than the store's buffer, and a slot cut off there would read
    // as empty and send the writer back over newer entries); slots are
    // looked up in memory. Slots the section does not hold read as time 0.
    ReadRingSection(store); // creates a missing section, as every reader does
    const std::string all = ini::ReadSectionList(store.activityLog, kSection);
    std::unordered_map<int32_t, int64_t> times;
    int32_t highest = -1;
    std::string_view list(all);
    size_t pos = 0;
    while (pos < list.size() && list[pos] != '\0') {
        size_t end = list.find('\0', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        int32_t slot = SlotOfKey(line.substr(0, eq));
        if (slot < 0 || slot >= size_ || times.count(slot)) continue;
        times[slot] = ParseRingValue(line.substr(eq + 1, kRingReadWidth), nullptr);
        if (slot > highest) highest = slot;
    }
    auto timeOf = [&](int32_t slot) -> int64_t {
        auto it = times.find(slot);
        return it == times.end() ? 0 : it->second;
    };
    // Past the highest slot present every slot reads 0: the answer is the
    // next slot when slot 0 is newer than 0, else slot 0. That keeps a huge
    // ring size from costing a walk over empty slots.
    const int32_t first = int32_t(timeOf(0) > 0 ? 1 : 0);
    int32_t limit = highest + 1 < size_ ? highest + 1 : size_;
    position_ = RingWritePosition(limit, timeOf);
    if (position_ == 0 && limit < size_ && first) position_ = limit;
}

int ActivityRing::Write(const ConfigStore& store, std::string_view text) {
    if (size_ <= 0) return 0;
    int ok = WriteRingEntry(store, position_, text);
    position_ = position_ + 1 >= size_ ? 0 : position_ + 1;
    return ok;
}

} // namespace wdl
