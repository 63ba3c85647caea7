// The node store, dirty marking and the root computation.
#include <string>

#include "engine.hpp"

namespace platform::flex {

using namespace detail;

namespace {

using platform::record::Err;

Error invalid(NodeId id) {
    return Error{Error::Kind::InvalidNode, "nodo inexistente: " + std::to_string(id)};
}

}  // namespace

Tree::Tree() : Tree(16) {}
Tree::Tree(std::size_t capacity) : impl_(new Impl) {
    impl_->nodes.reserve(capacity);
}
Tree::Tree(Tree&& o) noexcept : impl_(o.impl_) {
    o.impl_ = nullptr;
}
Tree& Tree::operator=(Tree&& o) noexcept {
    std::swap(impl_, o.impl_);
    return *this;
}
Tree::~Tree() {
    delete impl_;
}

Result<NodeId> Tree::new_leaf(const Style& style) {
    Node n;
    n.style = style;
    impl_->nodes.push_back(std::move(n));
    return static_cast<NodeId>(impl_->nodes.size() - 1);
}

Result<NodeId> Tree::new_with_children(const Style& style, std::span<const NodeId> children) {
    const NodeId id = impl_->nodes.size();
    for (NodeId c : children)
        if (c >= id) return Err(invalid(c));
    Node n;
    n.style = style;
    n.children.assign(children.begin(), children.end());
    impl_->nodes.push_back(std::move(n));
    for (NodeId c : children) impl_->nodes[c].parent = id;
    return id;
}

void Tree::clear() {
    impl_->nodes.clear();
}
std::size_t Tree::len() const {
    return impl_->nodes.size();
}
std::size_t Tree::capacity() const {
    return impl_->nodes.capacity();
}
bool Tree::contains(NodeId id) const {
    return id < impl_->nodes.size();
}
const Style& Tree::style(NodeId id) const {
    return impl_->nodes[id].style;
}

Result<void> Tree::set_style(NodeId id, const Style& style) {
    if (!contains(id)) return Err(invalid(id));
    impl_->nodes[id].style = style;
    return mark_dirty(id);
}

Result<void> Tree::mark_dirty(NodeId id) {
    if (!contains(id)) return Err(invalid(id));
    // Walk to the root every time: a hidden subtree may hold dirty nodes under clean parents.
    for (NodeId cur = id; cur != NO_PARENT; cur = impl_->nodes[cur].parent)
        impl_->nodes[cur].clear_cache();
    return {};
}

bool Tree::dirty(NodeId id) const {
    return impl_->nodes[id].dirty;
}
std::size_t Tree::child_count(NodeId id) const {
    return impl_->nodes[id].children.size();
}

Result<NodeId> Tree::child_at_index(NodeId id, std::size_t index) const {
    if (!contains(id)) return Err(invalid(id));
    const auto& ch = impl_->nodes[id].children;
    if (index >= ch.size())
        return Err(Error{Error::Kind::ChildIndexOutOfBounds,
                         "índice de hijo fuera de rango: " + std::to_string(index) + " de " +
                             std::to_string(ch.size())});
    return ch[index];
}

std::optional<NodeId> Tree::parent(NodeId id) const {
    const NodeId p = impl_->nodes[id].parent;
    return p == NO_PARENT ? std::nullopt : std::optional<NodeId>(p);
}

Result<void> Tree::compute_layout(NodeId root, Size<AvailableSpace> available,
                                  const MeasureFn* measure) {
    if (!contains(root)) return Err(invalid(root));
    Engine e{*impl_, measure};
    const Style& s = impl_->nodes[root].style;
    const Size<opt> parent{
        available.width.is_definite() ? opt(available.width.value) : std::nullopt,
        available.height.is_definite() ? opt(available.height.value) : std::nullopt};
    const Edges<float> m = resolve_edges(s.margin, parent.width);
    const Size<AvailableSpace> av{shrink_by(available.width, m.left + m.right),
                                  shrink_by(available.height, m.top + m.bottom)};
    const Size<float> got = e.compute(root, {}, parent, av, true);
    impl_->nodes[root].unrounded = {m.left, m.top, got.width, got.height};
    if (impl_->rounding) round_layout(root);
    return {};
}

const Layout& Tree::layout(NodeId id) const {
    const Node& n = impl_->nodes[id];
    return impl_->rounding ? n.rounded : n.unrounded;
}
const Layout& Tree::unrounded_layout(NodeId id) const {
    return impl_->nodes[id].unrounded;
}

}  // namespace platform::flex
