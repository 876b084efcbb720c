// The item tree in the tree file: one section per node, named by its id.
//
// Reading: every key missing from a node's section takes the value of the
// default item (node 2), whose own missing keys take the built-in defaults.
// Writing: every key is written, in the fixed key order, `Child` and `Next`
// last. `ParamPassword`, and the proxy passwords (`Param6` of Http/Https
// items, `Param4` of Ftp items), are protected on their way into the file
// and opened on their way out (config/secrets.h).
#pragma once

#include "config/config_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wdl {

struct ConfigStore;

// The built-in defaults: `Interval` 120, `Errors2Failure` 3, e-mail, network
// message and SMS on failure enabled, every default-list flag set; the rest
// zero or empty.
void SetBuiltInDefaults(NodeConfig& node);

// Loads the default item into store.defaultNode: built-in defaults, then the
// keys of section 2 over them. Part of opening a store.
void LoadDefaultNode(ConfigStore& store);

// Reads one node section into `node` (configuration and links; the run-time
// part is left alone). 0 on success; -1 when `DisplayName` came out empty,
// which is how a missing section shows (the fields are filled all the same).
// A missing section is created holding `EXISTS`, like every section read.
int ReadNode(ConfigStore& store, int32_t id, ConfigNode& node);

// The key lines of a node section, in key order.
std::vector<std::string> NodeSectionLines(const ConfigStore& store, const ConfigNode& node);

// Replaces the node's section (the default item too: id 2), optionally
// followed by a new modification stamp. 1 on success, 0 on failure.
int WriteNode(ConfigStore& store, const ConfigNode& node, bool withStamp);

// Builds the tree from `firstId` (the Root, 1, at the top) and returns it;
// never null. A node whose section is missing or has no `DisplayName`
// becomes an empty folder "Root" and ends its chain: neither its children
// nor its following siblings are loaded. A link naming a node already in the
// tree (a cycle, or a second parent) ends its chain too, and its id is
// cleared so the next save writes a clean tree.
//
// All sections come from one reading of the file, so a tree saved while it
// loads is seen whole or not at all; only a missing section, whose read
// writes the file, makes the sections after it come from the new file.
std::unique_ptr<ConfigNode> LoadTree(ConfigStore& store, int32_t firstId = kRootId);

// Writes every node reachable from `root` (node, then its children, then its
// next sibling) in one rewrite of the file, then a new stamp. The sections of
// `deleted` (nodes taken out of the tree) go in the same rewrite. 1 or 0.
int WriteTree(ConfigStore& store, const ConfigNode& root, const std::vector<int32_t>& deleted = {});

// Removes the sections of the given nodes (one rewrite). 1 or 0.
int DeleteNodeSections(const ConfigStore& store, const std::vector<int32_t>& ids);

// Key-by-key access for tools that name keys as the file does. The names
// are those of a node section in key order, without `Child` and `Next`.
std::vector<std::string> NodeKeyNames();
// Width of a text key (passwords included); 0 for a number key or a name
// that is not a key.
size_t NodeKeyWidth(std::string_view name);
bool IsNodeKey(std::string_view name);
// Whether the key holds a password of this node (stored protected).
bool IsNodeSecret(const NodeConfig& node, std::string_view name);
// The value as the file would hold it, except that the password is clear.
// Empty for a name that is not a key.
std::string NodeKeyValue(const NodeConfig& node, std::string_view name);
// Sets a key as a section read takes its value (numbers parsed and held to
// their range, texts cut to their width; the password is clear text here).
// False for a name that is not a key.
bool SetNodeKey(NodeConfig& node, std::string_view name, std::string_view value);

} // namespace wdl
