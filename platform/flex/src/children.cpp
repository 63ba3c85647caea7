// Which children a container lays out, and in what order.
#include <algorithm>

#include "engine.hpp"

namespace platform::flex::detail {

// Clears every descendant's position and baseline child, whatever its own display, so a hidden
// subtree keeps no stale layout.
void Engine::zero_subtree(NodeId id) {
    Node& n = t.nodes[id];
    n.unrounded = {};
    n.baseline_child = NO_PARENT;
    for (NodeId c : n.children) zero_subtree(c);
}

std::vector<NodeId> Engine::ordered_children(NodeId id, bool perform) {
    std::vector<NodeId> out;
    out.reserve(t.nodes[id].children.size());
    for (NodeId c : t.nodes[id].children) {
        if (t.nodes[c].style.display == Display::None) {
            // A hidden child is zeroed only during a full layout; sizing calls leave it untouched.
            if (perform) zero_subtree(c);
            continue;
        }
        out.push_back(c);
    }
    // A stable sort keeps document order among equal order values, so orders 1, 0, 1 give the
    // second child first.
    std::stable_sort(out.begin(), out.end(), [&](NodeId a, NodeId b) {
        return t.nodes[a].style.order < t.nodes[b].style.order;
    });
    return out;
}

}  // namespace platform::flex::detail
