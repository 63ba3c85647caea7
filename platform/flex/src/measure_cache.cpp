// The measure cache in front of every layout: a node keeps its last full layout and a small
// ring of sizes measured without laying out, until it is marked dirty.
#include "engine.hpp"

namespace platform::flex::detail {

namespace {

// A full layout also answers a measurement; a measurement never stands for a layout, whose
// children must be placed.
const Size<float>* cached(const Node& n, const CacheKey& key, bool perform) {
    if (n.performed.valid && n.performed.key == key) return &n.performed.size;
    if (perform) return nullptr;
    for (const auto& s : n.sizes)
        if (s.valid && s.key == key) return &s.size;
    return nullptr;
}

void store(Node& n, const CacheKey& key, Size<float> size, bool perform) {
    if (perform) {
        n.performed = {key, size, true};
    } else {
        n.sizes[n.next_slot] = {key, size, true};
        n.next_slot = static_cast<std::uint8_t>((n.next_slot + 1) % SIZE_SLOTS);
    }
    n.dirty = false;
}

}  // namespace

Size<float> Engine::compute(NodeId id, Size<opt> known, Size<opt> parent,
                            Size<AvailableSpace> avail, bool perform, Raw raw,
                            bool height_indefinite) {
    const CacheKey key{known, avail, parent, raw, height_indefinite};
    if (const Size<float>* hit = cached(t.nodes[id], key, perform)) return *hit;
    Size<float> r{};
    const Node& n = t.nodes[id];
    const Display d = n.style.display;
    if (d == Display::None) {
        if (perform) zero_subtree(id);
    } else if (d == Display::Grid) {
        // An empty grid still has its explicit tracks.
        r = grid(id, known, parent, avail, perform);
    } else if (n.children.empty()) {
        r = leaf(id, known, parent, avail, perform, raw);
    } else if (d == Display::Block) {
        r = block(id, known, parent, avail, perform, height_indefinite);
    } else {
        r = flexbox(id, known, parent, avail, perform, raw, height_indefinite);
    }
    store(t.nodes[id], key, r, perform);
    return r;
}

}  // namespace platform::flex::detail
