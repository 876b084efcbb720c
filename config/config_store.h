// The installation root and the INI access helpers every other part of the
// configuration store is built from. One ConfigStore per user of the store
// (the console; each service thread): the section buffer is never shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wdl {

struct ConfigNode;

enum class StoreUser { Service, Console };

// Registry key (below HKEY_LOCAL_MACHINE) holding `RootDirectory`.
const char* RootKeyFor(StoreUser user);

inline constexpr uint32_t kSectionBufferSize = 32768; // every read passes 32767
inline constexpr uint32_t kPairListCapacity = 32767;
// A section read into the store cuts every value to this many bytes before
// the list meets the buffer. That is wider than any field, so no reader
// sees a difference, and one long value cannot push the keys after it out.
inline constexpr size_t kSectionValueCut = 4096;
inline constexpr size_t kRootMax = 246;     // 247-byte registry buffer
inline constexpr size_t kRootCopyMax = 250; // of the root, per built path

inline constexpr const char* kRootValueName = "RootDirectory";

// Data files and directories below the root. Directories are all lower case.
inline constexpr const char* kTreeFileRel = "server/cfg/config.wdf";
inline constexpr const char* kResultFileRel = "server/res/result.dat";
inline constexpr const char* kActivityLogRel = "server/res/log.dat";
inline constexpr const char* kHistoryDirRel = "server/db";
inline constexpr const char* kControlFileRel = "server/ctrl/control.dat";
inline constexpr const char* kLogsDirRel = "server/logs";
inline constexpr const char* kMonitorScriptsDirRel = "server/scripts/monitor";
inline constexpr const char* kActionScriptsDirRel = "server/scripts/action";
inline constexpr const char* kSavedConfigurationsDirRel = "server/saved configurations";

struct ConfigStore {
    ConfigStore();
    ~ConfigStore();
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // Both buffers start zero-filled; section[kSectionBufferSize - 1] is never
    // written, so the last read's list is always terminated.
    char section[kSectionBufferSize]; // "key=value\0...\0\0" of the last read
    char value[kSectionBufferSize];   // scratch for one long value
    std::string root;
    std::string treeFile;                    // root + "server/cfg/config.wdf"
    std::string resultFile;                  // root + "server/res/result.dat"
    std::string activityLog;                 // root + "server/res/log.dat"
    std::string historyDir;                  // root + "server/db"
    std::string controlFile;                 // root + "server/ctrl/control.dat"
    std::unique_ptr<ConfigNode> defaultNode; // node 2, loaded by the item tree code
    int32_t knownStamp = 0;                  // console only
    // A reader that must never change the root (reports run from cron, maybe
    // as a user without write rights): missing sections are not created and
    // not waited for.
    bool readOnly = false;
};

// Root + '/' (unless the root ends in one) + relative path; at most 250
// characters of the root are used.
std::string BuildPath(const std::string& root, const std::string& relative);

// 0 when the root is known and writable, -1 otherwise.
int ProbeAccess(StoreUser user);
// A new store, or nullptr when the root is empty.
std::unique_ptr<ConfigStore> OpenStore(StoreUser user);
// The same on a root given directly (tests, tools); nullptr when it is empty.
std::unique_ptr<ConfigStore> OpenStoreAt(const std::string& root);
// A store that only reads: see ConfigStore::readOnly.
std::unique_ptr<ConfigStore> OpenStoreReadOnly(const std::string& root);
void CloseStore(std::unique_ptr<ConfigStore> store);
// The root as the program's registry key holds it; empty when unset.
std::string ReadRoot(StoreUser user);

// Whole-section read into store.section with the EXISTS side effect and one
// retry after 500 ms; returns the bytes read (0 when still empty). A list
// longer than the buffer has its values cut to kSectionValueCut first, and
// only what still does not fit is cut off at the end. Reading a
// missing section therefore creates it holding "EXISTS=1". The pause goes
// through wdl::Clock.
uint32_t ReadSection(ConfigStore& store, const std::string& section, const std::string& file);
// The same read without the 32767-byte limit, into `list` (the lines, each
// ended by NUL): for the readers of sections that grow with the tree (the
// result file, the activity-log ring). Returns the list's size.
size_t ReadWholeSection(ConfigStore& store, const std::string& section, const std::string& file,
                        std::string& list);
// Looks `key` up in store.section (exact letter case, "key=" at a line start);
// copies at most maxLen characters of the value or of `def`.
std::string GetString(const ConfigStore& store, const char* key, const char* def, size_t maxLen);
long GetNumber(const ConfigStore& store, const char* key, long def);
// Three attempts 10 ms apart; 1 on success, 0 after three failures.
int PutString(const std::string& section, const char* key, const char* value,
              const std::string& file);
int PutSection(const std::string& section, const char* pairs, const std::string& file);

// A pair list being built for PutSection: NUL-terminated lines ended by an
// empty line. A pair that would not fit the capacity is left out.
class PairList {
  public:
    explicit PairList(size_t capacity = kPairListCapacity) : capacity_(capacity) {}
    void Add(const char* key, const std::string& text);
    void Add(const char* key, long number);
    void Clear() { buf_.clear(); }
    // The list with its final NUL, ready for PutSection.
    const char* data() const { return buf_.c_str(); }
    size_t size() const { return buf_.size() + 1; }

  private:
    size_t capacity_;
    std::string buf_; // lines each ended by '\0'; c_str() adds the final NUL
};

// True when a directory search finds the path (a file or a directory);
// '*' and '?' match as wildcards.
bool FileExists(const std::string& path);

// Parses like the store: blanks, optional sign, digits up to the first
// non-digit; no digit reads as 0.
long ParseNumber(const char* text);

} // namespace wdl
