#include "config/config_node.h"

#include <vector>

namespace wdl {

ConfigNode::ConfigNode(const ConfigNode& other)
    : NodeConfig(other), id(other.id), nextId(other.nextId), childId(other.childId),
      run(other.run) {}

ConfigNode& ConfigNode::operator=(const ConfigNode& other) {
    if (this == &other) return *this;
    NodeConfig::operator=(other);
    id = other.id;
    nextId = other.nextId;
    childId = other.childId;
    run = other.run;
    return *this;
}

ConfigNode::~ConfigNode() {
    // Each node is detached from its links before it dies, so no destructor
    // ever runs more than one level deep.
    std::vector<std::unique_ptr<ConfigNode>> pending;
    if (child) pending.push_back(std::move(child));
    if (next) pending.push_back(std::move(next));
    while (!pending.empty()) {
        std::unique_ptr<ConfigNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->child) pending.push_back(std::move(node->child));
        if (node->next) pending.push_back(std::move(node->next));
    }
}

} // namespace wdl
