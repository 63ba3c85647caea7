// Pixel rounding: absolute edges rounded, so that neighbours stay edge to edge and a box's
// rounded size is the distance between its rounded edges.
#include <cmath>

#include "engine.hpp"

namespace platform::flex {

using namespace detail;

namespace {

void round_subtree(std::vector<Node>& nodes, NodeId id, double px, double py) {
    Node& n = nodes[id];
    const double ax = px + n.unrounded.x, ay = py + n.unrounded.y;
    n.rounded.x = static_cast<float>(std::round(ax) - std::round(px));
    n.rounded.y = static_cast<float>(std::round(ay) - std::round(py));
    n.rounded.width = static_cast<float>(std::round(ax + n.unrounded.width) - std::round(ax));
    n.rounded.height = static_cast<float>(std::round(ay + n.unrounded.height) - std::round(ay));
    for (NodeId c : n.children) round_subtree(nodes, c, ax, ay);
}

}  // namespace

bool Tree::rounding() const {
    return impl_->rounding;
}
void Tree::set_rounding(bool on) {
    impl_->rounding = on;
}
void Tree::round_layout(NodeId root) {
    if (contains(root)) round_subtree(impl_->nodes, root, 0.0, 0.0);
}

}  // namespace platform::flex
