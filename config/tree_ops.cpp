/*
 * Searches, splices and creates nodes of the in-memory item tree, and copies, replaces or deletes
 * the whole tree file. Each node owns its first child and next sibling through unique pointers and
 * mirrors them in childId and nextId, which the splices here keep in step. Traversals use an
 * explicit stack, so long chains do not recurse. AppendChild and Unlink change memory only, apart
 * from Unlink's optional section deletion; MoveNode follows them with WriteTree. Import and clear
 * hold the tree file's lock and write a new stamp after releasing it.
 */
#include "config/tree_ops.h"

#include "config/config_store.h"
#include "config/control_file.h"
#include "ini/ini_disk.h"
#include "config/monitor_types.h"
#include "config/tree_file.h"
#include "platform/clock.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>
#include <unistd.h>

namespace wdl {

namespace {

// Pushing the next sibling before the child makes the child pop first: a preorder walk that
// returns the first node with the id, or null for a null start.
template <class Node> Node* Find(Node* start, int32_t id) {
    std::vector<Node*> stack;
    if (start) stack.push_back(start);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->id == id) return n;
        if (n->next) stack.push_back(n->next.get());
        if (n->child) stack.push_back(n->child.get());
    }
    return nullptr;
}

// False when the file cannot be opened or the read hits a stream error; an empty file succeeds
// with empty text, and `out` is assigned only on success.
bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return false;
    out = buf.str();
    return true;
}

} // namespace

ConfigNode* FindNode(ConfigNode* start, int32_t id) {
    return Find(start, id);
}
const ConfigNode* FindNode(const ConfigNode* start, int32_t id) {
    return Find(start, id);
}

// ForEachNode cannot stop early, so once a folder is found the later visits return at once; the
// Root is nobody's child and gives null.
ConfigNode* FindParentFolder(ConfigNode& root, int32_t id) {
    ConfigNode* found = nullptr;
    ForEachNode(&root, [&](ConfigNode& p) {
        if (found) return;
        for (ConfigNode* c = p.child.get(); c; c = c->next.get())
            if (c->id == id) {
                found = &p;
                return;
            }
    });
    return found;
}

// For a first child the holder is its folder; for any later child it is the previous sibling,
// whose next link names it.
ConfigNode* FindLinkHolder(ConfigNode& root, int32_t id) {
    ConfigNode* found = nullptr;
    ForEachNode(&root, [&](ConfigNode& n) {
        if (!found && ((n.child && n.child->id == id) || (n.next && n.next->id == id))) found = &n;
    });
    return found;
}

bool IsInside(const ConfigNode& top, int32_t id) {
    // Starting at top's first child covers that child, its siblings and everything below them, but
    // neither top nor top's own next siblings.
    return top.child && FindNode(static_cast<const ConfigNode*>(top.child.get()), id) != nullptr;
}

ConfigNode* AppendChild(ConfigNode& folder, std::unique_ptr<ConfigNode> node) {
    if (!node) return nullptr;
    ConfigNode* raw = node.get();
    // An empty folder takes the node as its child; otherwise it goes after the last sibling. In
    // both cases the id field of the changed link is set as well.
    if (!folder.child) {
        folder.child = std::move(node);
        folder.childId = raw->id;
        return raw;
    }
    ConfigNode* last = folder.child.get();
    while (last->next)
        last = last->next.get();
    last->next = std::move(node);
    last->nextId = raw->id;
    return raw;
}

std::unique_ptr<ConfigNode> Unlink(ConfigNode& root, int32_t id, bool withSubtree,
                                   const ConfigStore* deleteSectionsOf) {
    ConfigNode* x = FindNode(&root, id);
    ConfigNode* holder = FindLinkHolder(root, id);
    // Null for the Root, which no link holds, and for an unknown id; nothing changes then.
    if (!x || !holder) return nullptr;

    std::vector<int32_t> removed;
    // Every descendant id is gathered before the whole subtree is dropped.
    if (withSubtree && x->child) {
        ForEachNode(x->child.get(), [&](ConfigNode& n) { removed.push_back(n.id); });
        x->child.reset();
        x->childId = 0;
    }
    removed.push_back(x->id);

    std::unique_ptr<ConfigNode> taken;
    // The holder's link takes over the removed node's next sibling and nextId, so the chain
    // closes. The moved-from next of `taken` is empty, and its nextId is zeroed to match.
    if (holder->child.get() == x) {
        taken = std::move(holder->child);
        holder->child = std::move(taken->next);
        holder->childId = taken->nextId;
    } else {
        taken = std::move(holder->next);
        holder->next = std::move(taken->next);
        holder->nextId = taken->nextId;
    }
    taken->nextId = 0;
    // Without withSubtree only the node's own id is in `removed`, so the sections of children it
    // still carries stay in the file.
    if (deleteSectionsOf) DeleteNodeSections(*deleteSectionsOf, removed);
    return taken;
}

MoveResult MoveNode(ConfigStore& store, ConfigNode& root, int32_t id, int32_t targetId) {
    ConfigNode* x = FindNode(&root, id);
    ConfigNode* target = FindNode(&root, targetId);
    // NotFound also covers the Root, which has no link holder.
    if (!x || !target || !FindLinkHolder(root, id)) return MoveNotFound;
    if (target == x || FindParentFolder(root, id) == target || !target->isFolder())
        return MoveRefused;
    if (IsInside(*x, targetId)) return MoveIntoOwnSubtree;
    // Unlink deletes the node's section here; WriteTree below writes it again with the new links.
    std::unique_ptr<ConfigNode> taken = Unlink(root, id, false, &store);
    if (!taken) return MoveNotFound;
    // Only a folder carries its children into the target; an item's children are dropped.
    if (!taken->isFolder()) {
        taken->child.reset();
        taken->childId = 0;
    }
    AppendChild(*target, std::move(taken));
    // The WriteTree result is not passed on: MoveDone means the tree in memory changed.
    WriteTree(store, root);
    return MoveDone;
}

int32_t NewNodeId(const ConfigNode& root) {
    std::unordered_set<int32_t> used{kRootId, kDefaultItemId};
    ForEachNode(&root, [&](const ConfigNode& n) { used.insert(n.id); });
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kFirstFree = 3;
    // Example: now 1000 with 1000 and 1001 in use gives 1002. A used kMax wraps the search to 3,
    // the first id past the Root and the default item.
    int64_t id = Clock::get().now();
    if (id < kFirstFree || id > kMax) id = kFirstFree;
    // A tree cannot hold every positive id, so this ends.
    while (used.count(int32_t(id)))
        id = id >= kMax ? kFirstFree : id + 1;
    return int32_t(id);
}

std::unique_ptr<ConfigNode> NewFolder(const ConfigNode& root) {
    auto node = std::make_unique<ConfigNode>(NewNodeId(root));
    node->Type = MonitorFolder;
    node->DisplayName = "New Folder";
    return node;
}

std::unique_ptr<ConfigNode> NewItem(const ConfigStore& store, const ConfigNode& root) {
    // The same keys a read of the (absent) section of a new id would give,
    // without leaving a section holding only EXISTS behind.
    auto node = std::make_unique<ConfigNode>(NewNodeId(root));
    if (store.defaultNode)
        node->copyConfigFrom(*store.defaultNode);
    else
        SetBuiltInDefaults(*node);
    return node;
}

void KeepRunTimeState(ConfigNode& fresh, const ConfigNode& old) {
    std::unordered_map<int32_t, const ConfigNode*> byId;
    // emplace keeps the first node met for a duplicate id.
    ForEachNode(&old, [&](const ConfigNode& n) { byId.emplace(n.id, &n); });
    ForEachNode(&fresh, [&](ConfigNode& n) {
        auto it = byId.find(n.id);
        // A node absent from old gets a default-constructed run state rather than keeping what it
        // had.
        n.run = it == byId.end() ? NodeRunState{} : it->second->run;
    });
}

int ImportTree(ConfigStore& store, const std::string& from) {
    std::string content;
    // The source is read whole before the lock is taken, so an unreadable source leaves the tree
    // file untouched.
    if (!ReadWhole(from, content)) return 0;
    {
        ini::FileLock lock(store.treeFile);
        if (!lock.locked()) return 0;
        struct stat st;
        // Whether the tree file existed decides if its stat is handed to ReplaceFile and Forget.
        bool had = ::stat(store.treeFile.c_str(), &st) == 0;
        if (!ini::ReplaceFile(store.treeFile, content, had ? &st : nullptr)) return 0;
        if (had) ini::Forget(st);
    }
    // The stamp is written after the lock's scope ends; its outcome does not change the 1
    // returned.
    WriteStamp(store);
    return 1;
}

int ExportTree(const ConfigStore& store, const std::string& to) {
    std::string content;
    if (!ReadWhole(store.treeFile, content)) return 0;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes first, so the stream state checked next includes any write failure.
    out.close();
    return out ? 1 : 0;
}

int ClearTree(ConfigStore& store) {
    {
        ini::FileLock lock(store.treeFile);
        if (!lock.locked()) return 0;
        struct stat st;
        // A tree file that does not exist counts as cleared; only a failing unlink returns 0.
        if (::stat(store.treeFile.c_str(), &st) == 0) {
            if (::unlink(store.treeFile.c_str()) != 0) return 0;
            ini::Forget(st);
        }
    }
    WriteStamp(store);
    return 1;
}

} // namespace wdl
