// The INI helpers of the store: whole-section reads into the store's buffer,
// key lookups in that buffer, and writes with their retries.
#include "config/config_store.h"

#include "ini/profile.h"
#include "platform/clock.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace wdl {

namespace {

constexpr int kWriteAttempts = 3;
constexpr uint32_t kWriteRetryMs = 10;
constexpr uint32_t kReadRetryMs = 500;
constexpr size_t kNumberTextMax = 23;

// Finds `key=` at the start of a line of the section list; exact letter case.
const char* findValue(const ConfigStore& store, const char* key, size_t& length) {
    const size_t klen = std::strlen(key);
    const char* p = store.section;
    const char* end = store.section + kSectionBufferSize;
    while (p < end && *p) {
        size_t len = strnlen(p, size_t(end - p));
        if (len > klen && std::memcmp(p, key, klen) == 0 && p[klen] == '=') {
            length = len - klen - 1;
            return p + klen + 1;
        }
        p += len + 1;
    }
    return nullptr;
}

template <class Write> int withRetries(Write write) {
    for (int attempt = 1;; ++attempt) {
        if (write()) return 1;
        if (attempt == kWriteAttempts) return 0;
        Clock::get().sleepMs(kWriteRetryMs);
    }
}

// Each line of a section list with its value cut to `cut` bytes.
std::string CutValues(std::string_view list, size_t cut) {
    std::string out;
    out.reserve(std::min(list.size(), size_t(kSectionBufferSize) * 2));
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find('\0', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        size_t eq = line.find('=');
        size_t keep = eq == std::string_view::npos ? cut : eq + 1 + cut;
        out.append(line.substr(0, std::min(line.size(), keep)));
        out += '\0';
        pos = end + 1;
    }
    return out;
}

uint32_t ReadInto(ConfigStore& store, const std::string& section, const std::string& file) {
    const uint32_t size = kSectionBufferSize - 1;
    std::string list = ini::ReadSectionList(file, section);
    if (list.size() + 1 > size) list = CutValues(list, kSectionValueCut);
    return ini::CopySectionList(list, store.section, size);
}

} // namespace

uint32_t ReadSection(ConfigStore& store, const std::string& section, const std::string& file) {
    uint32_t n = ReadInto(store, section, file);
    if (n || store.readOnly) return n;
    // A missing section is created holding EXISTS, so the next reader finds
    // it; the pause gives a writer in the middle of its work time to finish.
    ini::WriteString(file, section, "EXISTS", "1");
    Clock::get().sleepMs(kReadRetryMs);
    return ReadInto(store, section, file);
}

size_t ReadWholeSection(ConfigStore&, const std::string& section, const std::string& file,
                        std::string& list) {
    list = ini::ReadSectionList(file, section);
    if (!list.empty()) return list.size();
    ini::WriteString(file, section, "EXISTS", "1");
    Clock::get().sleepMs(kReadRetryMs);
    list = ini::ReadSectionList(file, section);
    return list.size();
}

std::string GetString(const ConfigStore& store, const char* key, const char* def, size_t maxLen) {
    size_t length = 0;
    const char* v = key ? findValue(store, key, length) : nullptr;
    if (!v) {
        if (!def) return {};
        return std::string(def, strnlen(def, maxLen));
    }
    return std::string(v, length < maxLen ? length : maxLen);
}

long GetNumber(const ConfigStore& store, const char* key, long def) {
    return ParseNumber(GetString(store, key, std::to_string(def).c_str(), kNumberTextMax).c_str());
}

int PutString(const std::string& section, const char* key, const char* value,
              const std::string& file) {
    return withRetries([&] { return ini::WriteString(file, section, key, value); });
}

int PutSection(const std::string& section, const char* pairs, const std::string& file) {
    return withRetries([&] { return ini::WriteSection(file, section, pairs); });
}

void PairList::Add(const char* key, const std::string& text) {
    std::string line = std::string(key ? key : "") + "=" + text;
    // The line, its NUL and the list's final NUL must all fit.
    if (buf_.size() + line.size() + 2 > capacity_) return;
    buf_ += line;
    buf_ += '\0';
}

void PairList::Add(const char* key, long number) {
    Add(key, std::to_string(number));
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    if (path.find_first_of("*?") == std::string::npos) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    glob_t g{};
    int rc = ::glob(path.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &g);
    bool found = rc == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
}

long ParseNumber(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Saturates instead of overflowing: a hostile value must not be UB.
    unsigned long magnitude = 0;
    const unsigned long limit = negative ? (unsigned long)LONG_MAX + 1 : LONG_MAX;
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = unsigned(*p - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            while (p[1] >= '0' && p[1] <= '9')
                ++p;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (negative) return magnitude == (unsigned long)LONG_MAX + 1 ? LONG_MIN : -long(magnitude);
    return long(magnitude);
}

} // namespace wdl
