/*
 * Holds the console's copy of the item tree and keeps it in step with the shared store. Open waits
 * for the store to answer before constructing. Each Tick probes access, reloads when the stamp
 * changed, and copies service results onto the nodes. Edits change the tree in memory and then
 * write the sections they affect. Detached nodes are parked in unlinked_ until the next Reload or
 * Clear.
 */
#include "console/core/console_document.h"

#include "config/control_file.h"
#include "config/monitor_types.h"
#include "config/results_file.h"
#include "config/section_batch.h"
#include "config/text_clean.h"
#include "config/tree_file.h"
#include "config/tree_ops.h"
#include "platform/clock.h"

#include <sys/stat.h>

namespace wdl::console {

namespace {

constexpr int64_t kImportLimit = int64_t(1) << 30;

std::vector<int32_t> IdsOf(const std::vector<ConfigNode*>& nodes) {
    std::vector<int32_t> ids;
    ids.reserve(nodes.size());
    for (const ConfigNode* n : nodes)
        if (n) ids.push_back(n->id);
    return ids;
}

} // namespace

std::string CleanText(const std::string& text) {
    return OneLine(text, kTextWidth);
}

std::unique_ptr<ConsoleDocument> ConsoleDocument::Open() {
    bool reachable = false;
    // Up to kStartProbes probes, with a kProbePauseMs sleep after each failed one, the last
    // included.
    for (int attempt = 0; attempt < kStartProbes && !reachable; ++attempt) {
        reachable = ProbeAccess(StoreUser::Console) == 0;
        if (!reachable) Clock::get().sleepMs(kProbePauseMs);
    }
    if (!reachable) return nullptr;
    auto store = OpenStore(StoreUser::Console);
    if (!store) return nullptr;
    return std::make_unique<ConsoleDocument>(std::move(store));
}

ConsoleDocument::ConsoleDocument(std::unique_ptr<ConfigStore> store) : store_(std::move(store)) {
    WriteAccessProbe(*store_);
    // The stamp as found at start: only a later change by someone else
    // makes a tick reload.
    store_->knownStamp = decltype(store_->knownStamp)(ReadStamp(*store_));
    root_ = LoadTree(*store_, kRootId);
}

void ConsoleDocument::Reload() {
    // The hook runs while unlinked_ and root_ still exist, because lookups hand out plain pointers
    // into them.
    if (aboutToReload) aboutToReload();
    unlinked_.clear();
    root_.reset();
    // The default item goes first, since a node section read fills its missing keys from it.
    LoadDefaultNode(*store_);
    root_ = LoadTree(*store_, kRootId);
}

TickResult ConsoleDocument::Tick() {
    // liveness_ is 0 while the store answers. A failed probe sets it to 1, and the next
    // kGraceTicks ticks only count it up without probing. The tick after that probes again: it
    // returns Broken while the probe still fails, and resets to 0 once it succeeds.
    if (liveness_ >= 1 && liveness_ <= kGraceTicks) {
        ++liveness_;
        return TickResult::Grace;
    }
    if (ReadAccessProbe(*store_) != 0) {
        liveness_ = 0;
        TickResult result = TickResult::Refreshed;
        const int64_t stamp = ReadStamp(*store_);
        if (stamp != store_->knownStamp) {
            store_->knownStamp = decltype(store_->knownStamp)(stamp);
            Reload();
            result = TickResult::Reloaded;
        }
        // Applied after any reload, so the results land on the new tree.
        ApplyResults();
        return result;
    }
    if (liveness_ != 0) return TickResult::Broken;
    liveness_ = 1;
    return TickResult::GraceStarted;
}

void ConsoleDocument::ApplyResults() {
    const auto results = ReadResults(*store_);
    const ResultRecord none;
    ForEachNode(root_.get(), [&](ConfigNode& n) {
        auto it = results.find(n.id);
        // A node with no record gets a default one, which clears what an earlier tick set.
        const ResultRecord& r = it == results.end() ? none : it->second;
        n.run.status = r.status;
        n.run.resultTime = r.resultTime;
        n.run.busy = r.busy;
        n.run.explanation = r.explanation;
        n.run.resultText = r.resultText;
    });
}

void ConsoleDocument::Keep(std::unique_ptr<ConfigNode> node) {
    // Parked nodes stay alive, so caller pointers to them and to their children remain valid until
    // the next Reload or Clear.
    if (node) unlinked_.push_back(std::move(node));
}

std::unique_ptr<ConfigNode> ConsoleDocument::NewServer() {
    return NewItem(*store_, *root_);
}

ConfigNode* ConsoleDocument::CommitServer(ConfigNode& folder, std::unique_ptr<ConfigNode> node) {
    node->CfgTime = Clock::get().now();
    node->DisplayName = CleanText(node->DisplayName);
    ConfigNode* added = AppendChild(folder, std::move(node));
    // The whole tree is rewritten because the new link lands in another node's Child or Next key;
    // the result is not checked.
    WriteTree(*store_, *root_);
    return added;
}

std::unique_ptr<ConfigNode> ConsoleDocument::NewFolder() {
    return wdl::NewFolder(*root_);
}

ConfigNode* ConsoleDocument::CommitFolder(ConfigNode& parent, std::unique_ptr<ConfigNode> node,
                                          const std::string& name) {
    // A name that cleans to blanks only makes this return null, and the unlinked node is
    // destroyed.
    node->DisplayName = CleanText(name);
    // The loader reads a nameless section as missing: never store one.
    if (node->DisplayName.find_first_not_of(" \t") == std::string::npos) return nullptr;
    ConfigNode* added = AppendChild(parent, std::move(node));
    WriteTree(*store_, *root_);
    return added;
}

bool ConsoleDocument::SaveNode(ConfigNode& node, bool stampCfgTime) {
    if (stampCfgTime) node.CfgTime = Clock::get().now();
    return WriteNode(*store_, node, true) == 1;
}

bool ConsoleDocument::DeleteFolder(ConfigNode& folder) {
    if (folder.id == kRootId) return false;
    std::vector<int32_t> removed{folder.id};
    // Starting at the first child collects the whole subtree for deletion in the same rewrite. The
    // folder leaves with its children still attached and is parked.
    ForEachNode(folder.child.get(), [&](const ConfigNode& n) { removed.push_back(n.id); });
    auto taken = Unlink(*root_, folder.id, false, nullptr);
    if (!taken) return false;
    Keep(std::move(taken));
    return WriteTree(*store_, *root_, removed) == 1;
}

bool ConsoleDocument::DeleteItems(const std::vector<ConfigNode*>& nodes) {
    std::vector<int32_t> removed;
    for (ConfigNode* n : nodes) {
        if (!n) continue;
        const int32_t id = n->id;
        // A node listed after its own ancestor is no longer in the tree, so Unlink fails and it is
        // skipped. Its id already came with the ancestor's, and parking keeps `n` readable.
        std::vector<int32_t> below;
        ForEachNode(n->child.get(), [&](const ConfigNode& c) { below.push_back(c.id); });
        auto taken = Unlink(*root_, id, false, nullptr);
        if (!taken) continue;
        removed.push_back(id);
        removed.insert(removed.end(), below.begin(), below.end());
        Keep(std::move(taken));
    }
    return WriteTree(*store_, *root_, removed) == 1;
}

bool ConsoleDocument::AllHeld(const std::vector<ConfigNode*>& nodes) {
    bool any = false;
    for (const ConfigNode* n : nodes) {
        if (!n) continue;
        // True only when at least one node is given and every given node is held; an empty or
        // all-null list gives false.
        if (!n->OnHold) return false;
        any = true;
    }
    return any;
}

bool ConsoleDocument::ToggleHold(const std::vector<ConfigNode*>& nodes) {
    // Example: one held and one free node both become held. All are released only when all are
    // held.
    const int32_t hold = AllHeld(nodes) ? 0 : 1;
    std::vector<SectionWrite> writes;
    for (ConfigNode* n : nodes) {
        if (!n) continue;
        n->OnHold = hold;
        writes.push_back({std::to_string(n->id), NodeSectionLines(*store_, *n)});
    }
    if (writes.empty()) return false;
    bool ok = WriteSections(store_->treeFile, writes);
    // Each step runs even after an earlier one failed; true needs all three to succeed.
    ok = WriteStamp(*store_) == 1 && ok;
    return RequestChecks(*store_, IdsOf(nodes)) == 1 && ok;
}

bool ConsoleDocument::MonitorNow(const std::vector<ConfigNode*>& nodes) {
    return RequestChecks(*store_, IdsOf(nodes)) == 1;
}

bool ConsoleDocument::MonitorAll() {
    std::vector<int32_t> ids;
    ForEachNode(root_.get(), [&](const ConfigNode& n) {
        // Childless nodes, which include empty folders as well as items.
        if (!n.child) ids.push_back(n.id);
    });
    return RequestChecks(*store_, ids) == 1;
}

FolderDrop ConsoleDocument::DropFolder(int32_t draggedId, int32_t targetId) {
    if (draggedId == targetId) return FolderDrop::Nothing;
    switch (MoveNode(*store_, *root_, draggedId, targetId)) {
    case MoveDone:
        return FolderDrop::Moved;
    case MoveIntoOwnSubtree:
        return FolderDrop::IntoOwnSubfolder;
    default:
        // The Root has no chain to leave: dragging it is always refused.
        if (draggedId == kRootId) return FolderDrop::IntoOwnSubfolder;
        return FolderDrop::Nothing;
    }
}

bool ConsoleDocument::DropItems(const std::vector<ConfigNode*>& nodes, ConfigNode& target) {
    if (!target.isFolder()) return false;
    for (ConfigNode* n : nodes) {
        // Skipped quietly: the target itself, nodes already in it, and folders that contain it.
        if (!n || n == &target || FindParentFolder(*root_, n->id) == &target) continue;
        if (IsInside(*n, target.id)) continue;
        auto taken = Unlink(*root_, n->id, false, nullptr);
        if (!taken) continue;
        if (!taken->isFolder()) {
            taken->child.reset();
            taken->childId = 0;
        }
        AppendChild(target, std::move(taken));
    }
    return WriteTree(*store_, *root_) == 1;
}

bool ConsoleDocument::Clear() {
    if (aboutToReload) aboutToReload();
    root_.reset();
    unlinked_.clear();
    const bool ok = ClearTree(*store_) == 1;
    // Reload runs even when clearing failed, so root_ is not left null; it calls aboutToReload a
    // second time.
    Reload();
    return ok;
}

bool ConsoleDocument::Import(const std::string& path) {
    struct stat st;
    // A FIFO would block the console, a directory copies nothing, and a
    // huge file is no configuration: all are refused before any change.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kImportLimit)
        return false;
    if (ImportTree(*store_, path) != 1 || !FileExists(store_->treeFile)) return false;
    Reload();
    return true;
}

bool ConsoleDocument::Export(const std::string& path) const {
    return ExportTree(*store_, path) == 1 && FileExists(path);
}

std::string ConsoleDocument::SavedConfigurationsDir() const {
    return BuildPath(store_->root, kSavedConfigurationsDirRel);
}

} // namespace wdl::console
