/*
 * Maps the node sections of the tree file to node fields through one table, kNodeKeys, which gives
 * each key's name, stored kind, width, built-in default and member accessor. Reading starts a node
 * from the default item or the built-in values and fills it from a "key=value\0" list; writing
 * turns the same table into lines in table order, followed by Child and Next. Passwords pass
 * through RevealSecret on the way in and ProtectSecret on the way out, and a proxy key is
 * protected on write only when the node's Type matches. LoadTree walks the Child and Next links
 * from one id, and WriteTree saves a whole tree in one batch rewrite.
 */
#include "config/tree_file.h"

#include "config/config_store.h"
#include "config/control_file.h"
#include "config/monitor_types.h"
#include "config/secrets.h"
#include "config/section_batch.h"
#include "config/text_clean.h"
#include "ini/ini_disk.h"
#include "platform/clock.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace wdl {

namespace {

// ProxySecret: the proxy password of one item type (Param6 of Http/Https,
// Param4 of Ftp) is protected like ParamPassword there; every other item
// type keeps plain text in that key. The key's `builtin` holds the type.
enum class Kind { Text, Int32, Int64, Secret, ProxySecret };

// One key of a node section: its name, how it is stored, its width, its
// built-in default and where it lives in the node.
struct NodeKey {
    // Key name as written in the file; KeyIndex holds it as a view, so it must outlive the index.
    const char* name;
    Kind kind;
    // Byte width for text and secret kinds, cut to on read and write; 0 for numbers.
    size_t width;
    // Default of a number key; for ProxySecret, the monitor type whose value is protected; unused
    // by text kinds.
    long builtin;
    // Returns the member's address in a given node; only the kind tells which type the pointer is
    // cast back to, so kind and member must agree.
    void* (*field)(NodeConfig&);
};

// The lambda captures nothing, so it converts to the plain function pointer of `field`.
#define WDL_KEY(name, kind, width, builtin, member)                                                \
    NodeKey {                                                                                      \
        name, kind, width, builtin, [](NodeConfig& n) -> void* { return &n.member; }               \
    }
#define WDL_TEXT(name, member) WDL_KEY(name, Kind::Text, kTextWidth, 0, member)
#define WDL_INT(name, builtin, member) WDL_KEY(name, Kind::Int32, 0, builtin, member)
// Three keys per group, named by stringizing it: WDL_NOTIFY(NotifyMailOffline, 1) gives
// NotifyMailOffline_Enabled (default 1), NotifyMailOffline_DefaultList (default 1) and
// NotifyMailOffline_LocalRecipients as recipients text.
#define WDL_NOTIFY(group, enabled)                                                                 \
    WDL_INT(#group "_Enabled", enabled, group.Enabled),                                            \
        WDL_INT(#group "_DefaultList", 1, group.DefaultList),                                      \
        WDL_KEY(#group "_LocalRecipients", Kind::Text, kRecipientsWidth, 0, group.LocalRecipients)

// The key order of every written node section.
const NodeKey kNodeKeys[] = {
    WDL_KEY("CfgTime", Kind::Int64, 0, 0, CfgTime),
    WDL_TEXT("DisplayName", DisplayName),
    WDL_INT("Type", 0, Type),
    WDL_INT("ParamIsLogin", 0, ParamIsLogin),
    WDL_TEXT("ParamLogin", ParamLogin),
    WDL_KEY("ParamPassword", Kind::Secret, kTextWidth, 0, ParamPassword),
    WDL_TEXT("ParamServer", ParamServer),
    WDL_TEXT("ParamByteCodes", ParamByteCodes),
    WDL_TEXT("Param1", Param[0]),
    WDL_TEXT("Param2", Param[1]),
    WDL_TEXT("Param3", Param[2]),
    WDL_KEY("Param4", Kind::ProxySecret, kTextWidth, MonitorFtp, Param[3]),
    WDL_TEXT("Param5", Param[4]),
    WDL_KEY("Param6", Kind::ProxySecret, kTextWidth, MonitorHttp, Param[5]),
    WDL_TEXT("Param7", Param[6]),
    WDL_INT("Interval", 120, Interval),
    WDL_INT("Errors2Failure", 3, Errors2Failure),
    WDL_INT("OnHold", 0, OnHold),
    WDL_NOTIFY(NotifyMailOffline, 1),
    WDL_NOTIFY(NotifyMailOnline, 0),
    WDL_NOTIFY(NotifyNetworkOffline, 1),
    WDL_NOTIFY(NotifyNetworkOnline, 0),
    WDL_NOTIFY(NotifySmsOffline, 1),
    WDL_NOTIFY(NotifySmsOnline, 0),
    WDL_INT("NotifyPagerOffline_Enabled", 0, NotifyPagerOffline.Enabled),
    WDL_TEXT("NotifyPagerOffline_Number", NotifyPagerOffline.Number),
    WDL_INT("NotifyPagerOnline_Enabled", 0, NotifyPagerOnline.Enabled),
    WDL_TEXT("NotifyPagerOnline_Number", NotifyPagerOnline.Number),
    WDL_INT("RunExeOffline_Enabled", 0, RunExeOffline.Enabled),
    WDL_TEXT("RunExeOffline_ProgramName", RunExeOffline.ProgramName),
    WDL_INT("RunVbsOffline_Enabled", 0, RunVbsOffline.Enabled),
    WDL_TEXT("RunVbsOffline_ProgramName", RunVbsOffline.ProgramName),
    WDL_INT("RunExeOnline_Enabled", 0, RunExeOnline.Enabled),
    WDL_TEXT("RunExeOnline_ProgramName", RunExeOnline.ProgramName),
    WDL_INT("RunVbsOnline_Enabled", 0, RunVbsOnline.Enabled),
    WDL_TEXT("RunVbsOnline_ProgramName", RunVbsOnline.ProgramName),
    WDL_INT("RebootOnFailure", 0, RebootOnFailure),
    WDL_INT("RestartServiceOnFailure", 0, RestartServiceOnFailure),
    WDL_TEXT("RestartThisService", RestartThisService),
    WDL_TEXT("RestartThisComputer", RestartThisComputer),
};

#undef WDL_NOTIFY
#undef WDL_INT
#undef WDL_TEXT
#undef WDL_KEY

constexpr size_t kKeyCount = sizeof(kNodeKeys) / sizeof(kNodeKeys[0]);
// Child and Next take the two indexes after the table, so one index map and one seen array cover
// them, while FindNodeKey can still reject them.
constexpr int kChildKey = int(kKeyCount);
constexpr int kNextKey = int(kKeyCount) + 1;
// Numbers are looked up as at most 23 characters, as the store's number read.
constexpr size_t kNumberWidth = 23;

// Built once on first use; names map to table positions with exact letter case.
const std::unordered_map<std::string_view, int>& KeyIndex() {
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, int>;
        for (size_t i = 0; i < kKeyCount; ++i)
            (*m)[kNodeKeys[i].name] = int(i);
        (*m)["Child"] = kChildKey;
        (*m)["Next"] = kNextKey;
        return m;
    }();
    return *index;
}

// Copies at most 23 bytes into a NUL-terminated buffer for ParseNumber, which stops at the first
// non-digit: "120s" gives 120.
long NumberOf(std::string_view value) {
    char buf[kNumberWidth + 1];
    size_t n = std::min(value.size(), kNumberWidth);
    std::memcpy(buf, value.data(), n);
    buf[n] = '\0';
    return ParseNumber(buf);
}

// Fills the node from a section list ("key=value\0...") over the defaults
// already in it. Key names match with exact letter case and the first line
// of a key wins, as the store's key lookup does; one pass over the list.
void FillFromList(std::string_view list, const std::string& root, ConfigNode& node) {
    const auto& index = KeyIndex();
    // One flag per table key plus Child and Next, so only the first line of a key counts.
    bool seen[kKeyCount + 2] = {};
    NodeConfig& cfg = node;
    size_t pos = 0;
    // An empty line is the list's final NUL and ends the walk.
    while (pos < list.size() && list[pos] != '\0') {
        size_t end = list.find('\0', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        // A line without '=' names no key and is skipped.
        if (eq == std::string_view::npos) continue;
        auto it = index.find(line.substr(0, eq));
        if (it == index.end() || seen[it->second]) continue;
        seen[it->second] = true;
        std::string_view value = line.substr(eq + 1);
        if (it->second == kChildKey) {
            // Held to the 32-bit range: an id too large becomes INT32_MAX instead of wrapping.
            node.childId = ClampInt32(NumberOf(value));
            continue;
        }
        if (it->second == kNextKey) {
            node.nextId = ClampInt32(NumberOf(value));
            continue;
        }
        const NodeKey& k = kNodeKeys[it->second];
        void* f = k.field(cfg);
        switch (k.kind) {
        case Kind::Text:
            *static_cast<std::string*>(f) = CutToWidth(value, k.width);
            break;
        case Kind::Int32:
            *static_cast<int32_t*>(f) = ClampInt32(NumberOf(value));
            break;
        case Kind::Int64:
            *static_cast<int64_t*>(f) = NumberOf(value);
            break;
        // The stored value is cut to the stored width before opening and the clear result to the
        // key's width; a value that does not open reads as empty.
        case Kind::Secret:
            *static_cast<std::string*>(f) =
                CutToWidth(RevealSecret(root, CutToWidth(value, kStoredSecretWidth),
                                        "node " + std::to_string(node.id) + " ParamPassword"),
                           k.width);
            break;
        // Any value carrying the protection prefix is opened, whatever the node's Type.
        case Kind::ProxySecret:
            // A clear value written before protection still reads.
            *static_cast<std::string*>(f) =
                IsProtectedSecret(value)
                    ? CutToWidth(RevealSecret(root, CutToWidth(value, kStoredSecretWidth),
                                              "node " + std::to_string(node.id) + " " + k.name),
                                 k.width)
                    : CutToWidth(value, k.width);
            break;
        }
    }
}

// Node 2 itself reads over the built-in values; every other node over the
// default item.
void StartFromDefaults(const ConfigStore& store, int32_t id, ConfigNode& node) {
    // With no default item loaded, or for the default item itself, the node starts from an empty
    // config with the table's built-ins.
    if (store.defaultNode && id != kDefaultItemId) {
        node.copyConfigFrom(*store.defaultNode);
    } else {
        node.copyConfigFrom(NodeConfig{});
        SetBuiltInDefaults(node);
    }
    // Links are cleared so a section without Child or Next leaves the node unlinked.
    node.id = id;
    node.childId = 0;
    node.nextId = 0;
}

// -1 when the node ends with no display name; callers take that as a node that could not be read.
int Finish(ConfigNode& node) {
    return node.DisplayName.empty() ? -1 : 0;
}

// Three attempts 10 ms apart, like every write of the store.
template <class F> int WithRetries(F attempt) {
    for (int i = 0; i < 3; ++i) {
        if (attempt()) return 1;
        if (i < 2) Clock::get().sleepMs(10);
    }
    return 0;
}

} // namespace

// Text and secret kinds are emptied and numbers take `builtin`, e.g. Interval 120 and
// Errors2Failure 3.
void SetBuiltInDefaults(NodeConfig& node) {
    for (const NodeKey& k : kNodeKeys) {
        void* f = k.field(node);
        switch (k.kind) {
        case Kind::Text:
        case Kind::Secret:
        case Kind::ProxySecret:
            static_cast<std::string*>(f)->clear();
            break;
        case Kind::Int32:
            *static_cast<int32_t*>(f) = int32_t(k.builtin);
            break;
        case Kind::Int64:
            *static_cast<int64_t*>(f) = k.builtin;
            break;
        }
    }
}

void LoadDefaultNode(ConfigStore& store) {
    // StartFromDefaults never uses the default item for its own id, so this reads over the
    // built-ins.
    auto node = std::make_unique<ConfigNode>(kDefaultItemId);
    ReadNode(store, kDefaultItemId, *node);
    // The default item keeps no links, so copying it into another node brings none.
    node->childId = node->nextId = 0;
    store.defaultNode = std::move(node);
}

// A missing section is created holding EXISTS and read again after a pause, unless the store is
// read-only.
int ReadNode(ConfigStore& store, int32_t id, ConfigNode& node) {
    StartFromDefaults(store, id, node);
    uint32_t got = ReadSection(store, std::to_string(id), store.treeFile);
    // Only the `got` bytes in the store's buffer are parsed; values of an oversized section were
    // already cut there.
    FillFromList(std::string_view(store.section, got), store.root, node);
    return Finish(node);
}

std::vector<std::string> NodeSectionLines(const ConfigStore& store, const ConfigNode& node) {
    std::vector<std::string> lines;
    lines.reserve(kKeyCount + 2);
    NodeConfig& cfg = const_cast<ConfigNode&>(node); // fields are only read
    for (const NodeKey& k : kNodeKeys) {
        void* f = k.field(cfg);
        std::string line = k.name;
        line += '=';
        switch (k.kind) {
        case Kind::Text:
            line += OneLine(*static_cast<std::string*>(f), k.width);
            break;
        case Kind::Int32:
            line += std::to_string(*static_cast<int32_t*>(f));
            break;
        case Kind::Int64:
            line += std::to_string(*static_cast<int64_t*>(f));
            break;
        case Kind::Secret:
            line += ProtectSecret(store.root, CutToWidth(*static_cast<std::string*>(f), k.width),
                                  "node " + std::to_string(node.id) + " ParamPassword");
            break;
        case Kind::ProxySecret:
            // Protected only while the node's Type equals `builtin`, e.g. Param6 of a MonitorHttp
            // item; for other types it is written as plain one-line text.
            line +=
                node.Type == k.builtin
                    ? ProtectSecret(store.root, CutToWidth(*static_cast<std::string*>(f), k.width),
                                    "node " + std::to_string(node.id) + " " + k.name)
                    : OneLine(*static_cast<std::string*>(f), k.width);
            break;
        }
        lines.push_back(std::move(line));
    }
    // A loaded child's id wins over childId, so links changed in memory are what is saved.
    lines.push_back("Child=" + std::to_string(node.child ? node.child->id : node.childId));
    lines.push_back("Next=" + std::to_string(node.next ? node.next->id : node.nextId));
    return lines;
}

int WriteNode(ConfigStore& store, const ConfigNode& node, bool withStamp) {
    // Each line is split at its first '=' (key names hold none); PairList drops a pair that would
    // overflow its capacity.
    PairList pairs;
    for (const std::string& line : NodeSectionLines(store, node)) {
        size_t eq = line.find('=');
        pairs.Add(line.substr(0, eq).c_str(), line.substr(eq + 1));
    }
    int ok = PutSection(std::to_string(node.id), pairs.data(), store.treeFile);
    if (ok && withStamp) WriteStamp(store);
    return ok;
}

std::unique_ptr<ConfigNode> LoadTree(ConfigStore& store, int32_t firstId) {
    std::shared_ptr<const ini::IniFile> file;
    // One parse of the whole file serves every node; if it cannot be loaded, each node falls back
    // to ReadNode.
    if (ini::Load(store.treeFile, file) != ini::LoadResult::Ok) file.reset();

    auto top = std::make_unique<ConfigNode>(firstId);
    // Nodes waiting to be read, with the link that holds them so that a
    // repeated id can be cut off where it hangs. Children are read before
    // the next sibling, so the first place an id appears in tree order wins.
    struct Pending {
        ConfigNode* node;
        ConfigNode* holder; // null for the top
        bool asChild;
    };
    // A stack: each node pushes its next sibling before its child, so the child is popped first
    // and the walk is in preorder.
    std::vector<Pending> work{{top.get(), nullptr, false}};
    std::unordered_set<int32_t> inTree;
    while (!work.empty()) {
        Pending p = work.back();
        work.pop_back();
        ConfigNode& n = *p.node;
        // A repeated id, such as a Next pointing back to an ancestor, is cut from its holder (both
        // id and pointer), so the walk ends.
        if (!inTree.insert(n.id).second) {
            if (p.asChild) {
                p.holder->childId = 0;
                p.holder->child.reset();
            } else {
                p.holder->nextId = 0;
                p.holder->next.reset();
            }
            continue;
        }
        int read;
        const ini::IniSection* s = file ? file->find(std::to_string(n.id)) : nullptr;
        // An empty list means the section is missing or has no lines, and takes the slow path.
        const std::string list = s ? file->listOf(*s) : std::string();
        if (!list.empty()) {
            StartFromDefaults(store, n.id, n);
            // The whole list: every value is cut to its width as it is taken, so
            // a long one hides none of the keys after it.
            FillFromList(list, store.root, n);
            read = Finish(n);
        } else {
            // The slow path, with its side effect: it rewrites the file.
            // The parse in hand is let go first and the new file read
            // after, so a big file is never held in two parses at once.
            file.reset();
            read = ReadNode(store, n.id, n);
            if (ini::Load(store.treeFile, file) != ini::LoadResult::Ok) file.reset();
        }
        // A node without a display name becomes a folder named Root with no links, so nothing is
        // read below it.
        if (read != 0) {
            n.Type = MonitorFolder;
            n.DisplayName = "Root";
            n.childId = n.nextId = 0;
            continue;
        }
        if (n.nextId != 0) {
            n.next = std::make_unique<ConfigNode>(n.nextId);
            work.push_back({n.next.get(), &n, false});
        }
        if (n.childId != 0) {
            n.child = std::make_unique<ConfigNode>(n.childId);
            work.push_back({n.child.get(), &n, true});
        }
    }
    return top;
}

// Collects one write per node in preorder plus the ids to delete, then rewrites the file once; a
// deleted id that is still in the tree loses its old section and is appended at the end.
int WriteTree(ConfigStore& store, const ConfigNode& root, const std::vector<int32_t>& deleted) {
    std::vector<SectionWrite> writes;
    std::vector<const ConfigNode*> stack{&root};
    while (!stack.empty()) {
        const ConfigNode* n = stack.back();
        stack.pop_back();
        writes.push_back({std::to_string(n->id), NodeSectionLines(store, *n)});
        if (n->next) stack.push_back(n->next.get());
        if (n->child) stack.push_back(n->child.get());
    }
    std::vector<std::string> deletes;
    deletes.reserve(deleted.size());
    for (int32_t id : deleted)
        deletes.push_back(std::to_string(id));
    // Three tries of the whole batch; each try either replaces the file or leaves it unchanged.
    int ok = WithRetries([&] { return WriteSections(store.treeFile, writes, deletes); });
    if (ok) WriteStamp(store);
    return ok;
}

int DeleteNodeSections(const ConfigStore& store, const std::vector<int32_t>& ids) {
    // Nothing to delete counts as success without touching the file.
    if (ids.empty()) return 1;
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (int32_t id : ids)
        names.push_back(std::to_string(id));
    return WithRetries([&] { return WriteSections(store.treeFile, {}, names); });
}

namespace {

const NodeKey* FindNodeKey(std::string_view name) {
    auto it = KeyIndex().find(name);
    // Child and Next are in the index but are not node keys, so they are rejected here.
    if (it == KeyIndex().end() || it->second >= int(kKeyCount)) return nullptr;
    return &kNodeKeys[it->second];
}

} // namespace

std::vector<std::string> NodeKeyNames() {
    std::vector<std::string> names;
    for (const NodeKey& k : kNodeKeys)
        names.emplace_back(k.name);
    return names;
}

// Byte width of a text or secret key; 0 for numbers, Child, Next and unknown names.
size_t NodeKeyWidth(std::string_view name) {
    const NodeKey* k = FindNodeKey(name);
    return k && (k->kind == Kind::Text || k->kind == Kind::Secret || k->kind == Kind::ProxySecret)
               ? k->width
               : 0;
}

bool IsNodeKey(std::string_view name) {
    return FindNodeKey(name) != nullptr;
}

// Follows the node's current Type: Param6 is a secret only while Type is MonitorHttp, and Param4
// only while it is MonitorFtp.
bool IsNodeSecret(const NodeConfig& node, std::string_view name) {
    const NodeKey* k = FindNodeKey(name);
    return k &&
           (k->kind == Kind::Secret || (k->kind == Kind::ProxySecret && node.Type == k->builtin));
}

// Secrets come back in the clear as held in memory, numbers as decimal text, and an unknown name
// as an empty string.
std::string NodeKeyValue(const NodeConfig& node, std::string_view name) {
    const NodeKey* k = FindNodeKey(name);
    if (!k) return {};
    void* f = k->field(const_cast<NodeConfig&>(node)); // only read
    switch (k->kind) {
    case Kind::Text:
    case Kind::Secret:
    case Kind::ProxySecret:
        return *static_cast<std::string*>(f);
    case Kind::Int32:
        return std::to_string(*static_cast<int32_t*>(f));
    case Kind::Int64:
        return std::to_string(*static_cast<int64_t*>(f));
    }
    return {};
}

// Text is made one line and cut to width; numbers parse as on read, so "abc" sets 0 and a
// too-large value clamps. False only for a name that is no node key.
bool SetNodeKey(NodeConfig& node, std::string_view name, std::string_view value) {
    const NodeKey* k = FindNodeKey(name);
    if (!k) return false;
    void* f = k->field(node);
    switch (k->kind) {
    case Kind::Text:
    case Kind::Secret:
    case Kind::ProxySecret:
        *static_cast<std::string*>(f) = OneLine(value, k->width);
        break;
    case Kind::Int32:
        *static_cast<int32_t*>(f) = ClampInt32(NumberOf(value));
        break;
    case Kind::Int64:
        *static_cast<int64_t*>(f) = NumberOf(value);
        break;
    }
    return true;
}

} // namespace wdl
