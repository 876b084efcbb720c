// Operations on a loaded item tree: searching, linking and unlinking, new
// nodes, carrying run-time state across a reload, and import/export of the
// whole tree file. A node owns its first child and next sibling; lookups
// return plain pointers into the tree, valid until the tree changes.
#pragma once

#include "config/config_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wdl {

struct ConfigStore;

// Visits `start`, its children and its following siblings, node before its
// children before its next sibling, without recursion.
template <class Node, class F> void ForEachNode(Node* start, F visit) {
    std::vector<Node*> stack;
    if (start) stack.push_back(start);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        visit(*n);
        if (n->next) stack.push_back(n->next.get());
        if (n->child) stack.push_back(n->child.get());
    }
}

// Depth-first search by id over `start`, its children and its siblings.
ConfigNode* FindNode(ConfigNode* start, int32_t id);
const ConfigNode* FindNode(const ConfigNode* start, int32_t id);
// The node whose child chain holds `id` (its folder), or null.
ConfigNode* FindParentFolder(ConfigNode& root, int32_t id);
// The node whose child or next link is `id`, or null (the Root has none).
ConfigNode* FindLinkHolder(ConfigNode& root, int32_t id);
// Whether `id` lies in the subtree below `top` (not `top` itself).
bool IsInside(const ConfigNode& top, int32_t id);

// Links `node` (with its own children) as the last child of `folder`.
ConfigNode* AppendChild(ConfigNode& folder, std::unique_ptr<ConfigNode> node);

// Takes node `id` out of the chain that holds it and hands it back; null when
// the node or its link holder is missing. With `withSubtree` every node below
// it is removed as well (the returned node then has no children); its
// following siblings always stay. With `deleteSectionsOf` the sections of
// every removed node are deleted from that store's tree file.
std::unique_ptr<ConfigNode> Unlink(ConfigNode& root, int32_t id, bool withSubtree,
                                   const ConfigStore* deleteSectionsOf);

enum MoveResult { MoveDone = 0, MoveRefused = 1, MoveIntoOwnSubtree = 2, MoveNotFound = 3 };
// Moves node `id` to the end of folder `targetId` and writes the tree.
// Refused when the target is the node itself or already its folder; a folder
// is never moved into its own subtree.
MoveResult MoveNode(ConfigStore& store, ConfigNode& root, int32_t id, int32_t targetId);

// A fresh id: the current time, or the next number above it that no node of
// the tree (and neither 1 nor 2) uses; ids stay positive 32-bit numbers.
int32_t NewNodeId(const ConfigNode& root);
// A folder "New Folder" with a fresh id, not yet linked.
std::unique_ptr<ConfigNode> NewFolder(const ConfigNode& root);
// An item with a fresh id and every key from the default item, not yet
// linked; the console sets `CfgTime` and appends it on confirmation.
std::unique_ptr<ConfigNode> NewItem(const ConfigStore& store, const ConfigNode& root);

// After a reload: every node of `fresh` takes the run-time part of the node
// with the same id in `old`; nodes new to the tree keep theirs zeroed.
void KeepRunTimeState(ConfigNode& fresh, const ConfigNode& old);

// Copies `from` over the tree file (one atomic replacement), then a new
// stamp. 1 or 0.
int ImportTree(ConfigStore& store, const std::string& from);
// Copies the tree file to `to`. 1 or 0.
int ExportTree(const ConfigStore& store, const std::string& to);
// Deletes the tree file, then a new stamp. 1 or 0.
int ClearTree(ConfigStore& store);

} // namespace wdl
