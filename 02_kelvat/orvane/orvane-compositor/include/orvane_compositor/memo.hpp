#pragma once
// Memoised subtrees: built only when their inputs change, laid out in a tree of their own and
// spliced into each frame after their placeholder.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvane_compositor/text_measure.hpp"
#include "orvane_compositor/mount.hpp"

namespace orvane_compositor::render::memo {

template <class Msg>
struct MemoBuilderEntry {
    std::uint64_t key = 0;
    std::uint64_t deps = 0;
    Shared<View<Msg>()> builder;
    Style style;  // the memo view's own style
};

template <class Msg>
struct MemoEntry {
    orvane_layout::LayoutTree tree;
    std::vector<MountedNode<Msg>> nodes;  // entry 0 is the wrapper root
    std::vector<LayoutRect> rects;        // relative to the wrapper root's origin
    std::uint64_t deps = 0;
    std::pair<float, float> size{0, 0};
};

template <class Msg>
struct MemoRegistry {
    std::unordered_map<std::uint64_t, MemoEntry<Msg>> entries;
    std::unordered_set<std::uint64_t> used;
};

// Moves every memo builder out of the tree (depth first, children in order).
template <class Msg>
void take_memo_builders(View<Msg>& view, std::vector<MemoBuilderEntry<Msg>>& out) {
    auto& f = view.fields();
    if (f.rare && f.rare->memo && f.rare->memo->builder)
        out.push_back(
            {f.rare->memo->key, f.rare->memo->deps, std::move(f.rare->memo->builder), f.style});
    for (auto& c : f.children) take_memo_builders(c, out);
}

namespace detail {
// The first node from 0 on whose memo_key is `key`.
std::optional<std::size_t> find_placeholder(NodeSeq nodes, std::uint64_t key);
// Each node's rectangle relative to node 0's; a node without one sits at the layout's
// origin with no size.
std::vector<LayoutRect> relative_rects(NodeSeq nodes, const orvane_layout::ComputedLayout& l);
// Whether a stored entry serves: the same hash and exactly the same size (NaN never matches).
bool reusable(std::uint64_t deps, std::pair<float, float> size, std::uint64_t want_deps, float w,
              float h);
}  // namespace detail

// Rebuilds or reuses each memo's subtree and splices copies of its nodes in after the
// placeholder, with layout ids counting down from the largest 64-bit value.
template <class Msg>
void splice_memos(std::vector<MountedNode<Msg>>& nodes, orvane_layout::ComputedLayout& layout,
                  std::vector<MemoBuilderEntry<Msg>>& builders, MemoRegistry<Msg>& registry,
                  orvane_text::Typesetter& ts) {
    registry.used.clear();
    LayoutNode c = std::numeric_limits<LayoutNode>::max();
    for (auto& b : builders) {
        registry.used.insert(b.key);
        const auto p = detail::find_placeholder(node_seq(nodes), b.key);
        if (!p) continue;
        const auto rect = layout.get(nodes[*p].layout_node);
        if (!rect) continue;
        auto it = registry.entries.find(b.key);
        if (it == registry.entries.end() || !detail::reusable(it->second.deps, it->second.size,
                                                              b.deps, rect->width, rect->height)) {
            MemoEntry<Msg> entry;
            if (it != registry.entries.end()) {
                entry.tree = std::move(it->second.tree);
                registry.entries.erase(it);
            }
            entry.tree.clear();
            View<Msg> content = (*b.builder)();
            std::vector<View<Msg>> kids;
            kids.push_back(std::move(content));
            View<Msg> wrapper = View<Msg>{}.style(b.style).children(std::move(kids));
            Mounted<Msg> m = montaje::mount(entry.tree, std::move(wrapper));
            auto laid = medicion::compute_with_text(entry.tree, m.root, rect->width, rect->height,
                                                    m.measures, ts);
            if (!laid) {
                std::fprintf(stderr, "layout memo: %s\n", laid.error().display().c_str());
                continue;
            }
            entry.rects = detail::relative_rects(node_seq(m.nodes), *laid);
            entry.nodes = std::move(m.nodes);
            entry.deps = b.deps;
            entry.size = {rect->width, rect->height};
            it = registry.entries.emplace(b.key, std::move(entry)).first;
        }
        const MemoEntry<Msg>& e = it->second;
        const std::size_t n = e.nodes.size();
        if (n < 2) continue;
        std::vector<MountedNode<Msg>> copies;
        copies.reserve(n - 1);
        for (std::size_t i = 1; i < n; ++i) {
            MountedNode<Msg>& copy = copies.emplace_back(e.nodes[i]);
            copy.subtree_end = e.nodes[i].subtree_end + *p;
            copy.layout_node = c;
            const LayoutRect& r = e.rects[i];
            layout.insert(c, {rect->x + r.x, rect->y + r.y, r.width, r.height});
            --c;
        }
        for (auto& node : nodes)
            if (node.subtree_end > *p) node.subtree_end += n - 1;
        nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(*p + 1),
                     std::make_move_iterator(copies.begin()),
                     std::make_move_iterator(copies.end()));
    }
    std::erase_if(registry.entries,
                  [&](const auto& kv) { return !registry.used.contains(kv.first); });
}

}  // namespace orvane_compositor::render::memo
