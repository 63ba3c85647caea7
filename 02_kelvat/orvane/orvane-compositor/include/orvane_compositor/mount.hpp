#pragma once
// Mounting a view tree onto the layout tree: from scratch (montaje) or, frame after frame,
// reusing the layout nodes of a tree of the same shape (retenido). What they produce, the
// mounted frame, is declared in mounted.hpp.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"

namespace orvane_compositor::render {

namespace montaje {

namespace detail {
// Takes the recycled layout node `index` (replacing its style only when it differs, which
// marks it dirty), or creates a leaf or an inner node over `children`.
LayoutNode place_node(orvane_layout::LayoutTree& tree, Style&& style, std::size_t index,
                      const std::vector<LayoutNode>* recycle, std::span<const LayoutNode> children,
                      bool has_children);
// The measure entry of a text leaf without runs, and its leaf size.
void record_leaf(LayoutNode node, const MountedBase& n, MeasureMap& measures,
                 LeafSizeMap& leaf_sizes);
}  // namespace detail

// The node's measure signature: 0 without text or with runs, none with spans, otherwise a hash
// of every text field that can change the measured size.
std::optional<std::uint64_t> measure_sig_of(const MountedBase& node);

// Mounts one view and its subtree; returns its layout node.
template <class Msg>
LayoutNode mount_recursive(orvane_layout::LayoutTree& tree, View<Msg>&& view,
                           std::vector<MountedNode<Msg>>& nodes, MeasureMap& measures,
                           LeafSizeMap& leaf_sizes, const std::vector<LayoutNode>* recycle,
                           std::vector<LayoutNode>& child_stack) {
    auto& f = view.fields();
    const std::size_t i = nodes.size();
    std::unique_ptr<ViewRare<Msg>> rare = std::move(f.rare);
    const bool is_memo = rare && rare->memo.has_value();
    std::vector<View<Msg>> kids = std::move(f.children);
    {
        MountedNode<Msg>& n = nodes.emplace_back();
        static_cast<NodeAttrs&>(n) = std::move(static_cast<NodeAttrs&>(f));
        n.on_click = std::move(f.on_click);
        if (rare) {
            static_cast<RareAttrs&>(n) = std::move(static_cast<RareAttrs&>(*rare));
            static_cast<RareHandlers<Msg>&>(n) = std::move(static_cast<RareHandlers<Msg>&>(*rare));
            n.has_layout_builder = static_cast<bool>(rare->layout_builder);
            if (is_memo) n.memo_key = rare->memo->key;
        }
    }
    rare.reset();
    // A memo placeholder is a leaf: its view's children are dropped unmounted.
    const bool has_children = !is_memo && !kids.empty();
    const std::size_t b = child_stack.size();
    if (has_children) {
        for (View<Msg>& c : kids)
            child_stack.push_back(mount_recursive(tree, std::move(c), nodes, measures, leaf_sizes,
                                                  recycle, child_stack));
    }
    kids.clear();
    const LayoutNode ln =
        detail::place_node(tree, std::move(f.style), i, recycle,
                           std::span<const LayoutNode>(child_stack).subspan(b), has_children);
    child_stack.resize(b);
    MountedNode<Msg>& n = nodes[i];
    n.layout_node = ln;
    n.subtree_end = nodes.size();
    if (!has_children) detail::record_leaf(ln, n, measures, leaf_sizes);
    return ln;
}

// A fresh mount into a tree the caller has created or cleared.
template <class Msg>
Mounted<Msg> mount(orvane_layout::LayoutTree& tree, View<Msg> view) {
    Mounted<Msg> out;
    std::vector<LayoutNode> stack;
    out.root = mount_recursive(tree, std::move(view), out.nodes, out.measures, out.leaf_sizes,
                               nullptr, stack);
    return out;
}

// Appends the view's child count, then its children's subtrees' counts, in pre-order. A memo
// placeholder counts as childless, as it is mounted: the counts must describe the mounted shape.
template <class Msg>
void view_child_counts(const View<Msg>& view, std::vector<std::size_t>& out) {
    const auto& f = view.fields();
    if (f.rare && f.rare->memo) {
        out.push_back(0);
        return;
    }
    const auto& kids = f.children;
    out.push_back(kids.size());
    for (const auto& c : kids) view_child_counts(c, out);
}

}  // namespace montaje

namespace retenido {

struct RetainedLayout {
    std::vector<LayoutNode> node_ids;  // of the last fresh mount, in pre-order
    std::vector<std::size_t> last_counts;
    std::vector<std::optional<std::uint64_t>> last_sigs;
    std::vector<std::size_t> spare_counts;
    std::vector<std::optional<std::uint64_t>> spare_sigs;
    std::vector<LayoutNode> child_stack;
    LayoutNode root = 0;
};

template <class Msg>
struct IncrementalMount {
    Mounted<Msg> mounted;
    RetainedLayout retained;
    bool recycled = false;
};

// This frame's counts and signatures become the last ones; the previous buffers become spares.
void intercambiar_retenido(RetainedLayout& r, std::vector<std::size_t>&& counts,
                           std::vector<std::optional<std::uint64_t>>&& sigs);

namespace detail {
// After a recycled mount: marks dirty every node whose signature is absent or changed.
void mark_changed_text(orvane_layout::LayoutTree& tree, NodeSeq nodes,
                       const std::vector<std::optional<std::uint64_t>>& last,
                       std::vector<std::optional<std::uint64_t>>& sigs);
// After a fresh mount: refills node_ids and collects the signatures.
void record_fresh(NodeSeq nodes, std::vector<LayoutNode>& node_ids,
                  std::vector<std::optional<std::uint64_t>>& sigs);
}  // namespace detail

// The per-frame mount: recycles every layout node when the tree keeps its shape.
template <class Msg>
IncrementalMount<Msg> mount_incremental_reciclando(orvane_layout::LayoutTree& tree, View<Msg> view,
                                                   std::optional<RetainedLayout> retained,
                                                   std::optional<Mounted<Msg>> previous) {
    const bool had = retained.has_value();
    RetainedLayout r = had ? std::move(*retained) : RetainedLayout{};
    std::vector<std::size_t> counts = std::move(r.spare_counts);
    counts.clear();
    montaje::view_child_counts(view, counts);
    const bool same = had && r.last_counts == counts;

    Mounted<Msg> out = previous ? std::move(*previous) : Mounted<Msg>{};
    out.nodes.clear();
    out.measures.clear();
    out.leaf_sizes.clear();
    out.nodes.reserve(counts.size());  // one count per view: the frame's node count
    std::vector<std::optional<std::uint64_t>> sigs = std::move(r.spare_sigs);
    sigs.clear();
    r.child_stack.clear();
    if (same) {
        out.root = montaje::mount_recursive(tree, std::move(view), out.nodes, out.measures,
                                            out.leaf_sizes, &r.node_ids, r.child_stack);
        detail::mark_changed_text(tree, node_seq(out.nodes), r.last_sigs, sigs);
    } else {
        tree.clear();
        out.root = montaje::mount_recursive(tree, std::move(view), out.nodes, out.measures,
                                            out.leaf_sizes, nullptr, r.child_stack);
        detail::record_fresh(node_seq(out.nodes), r.node_ids, sigs);
    }
    intercambiar_retenido(r, std::move(counts), std::move(sigs));
    r.root = out.root;
    const std::size_t m = std::max<std::size_t>(out.nodes.size(), 1);
    if (out.nodes.capacity() > 4 * m) {
        std::vector<MountedNode<Msg>> smaller;
        smaller.reserve(2 * m);
        std::move(out.nodes.begin(), out.nodes.end(), std::back_inserter(smaller));
        out.nodes = std::move(smaller);
    }
    return {std::move(out), std::move(r), same};
}

}  // namespace retenido

}  // namespace orvane_compositor::render
