// The tree the bridge serves: the last one the runtime handed over, indexed by id for the
// calls, with each node's parent.
#include <utility>

#include "platform_a11y/atspi_bus.hpp"

namespace platform::a11y::atspi {

void ServedTree::set(TreeUpdate t) {
    tree_ = std::move(t);
    has_tree_ = true;
    position_.clear();
    parent_.clear();
    position_.reserve(tree_.nodes.size());
    for (std::size_t i = 0; i < tree_.nodes.size(); ++i) position_.emplace(tree_.nodes[i].first, i);
    if (position_.count(tree_.root)) parent_.emplace(tree_.root, APPLICATION);
    for (const auto& [id, n] : tree_.nodes)
        for (NodeId child : n.children) parent_.emplace(child, id);
}

void ServedTree::clear() {
    tree_ = {};
    has_tree_ = false;
    position_.clear();
    parent_.clear();
}

const Node* ServedTree::node(NodeId id) const {
    const auto it = position_.find(id);
    return it == position_.end() ? nullptr : &tree_.nodes[it->second].second;
}

std::optional<NodeId> ServedTree::parent(NodeId id) const {
    const auto it = parent_.find(id);
    if (it == parent_.end()) return std::nullopt;
    return it->second;
}

std::vector<NodeId> ServedTree::children(NodeId id) const {
    if (id == APPLICATION) {
        if (has_tree_ && position_.count(tree_.root)) return {tree_.root};
        return {};
    }
    const Node* n = node(id);
    if (!n) return {};
    // Only children the tree holds: a client never gets a path that names nothing.
    std::vector<NodeId> out;
    out.reserve(n->children.size());
    for (NodeId child : n->children)
        if (position_.count(child)) out.push_back(child);
    return out;
}

}  // namespace platform::a11y::atspi
