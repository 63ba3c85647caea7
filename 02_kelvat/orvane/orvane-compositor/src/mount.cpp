#include "orvane_compositor/mount.hpp"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace orvane_compositor {

namespace render {

namespace {

// FNV-1a over the fields, 64-bit: keyless and stable within a run.
struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    }
    void u64(std::uint64_t v) { bytes(&v, sizeof v); }
    void f32(float v) { u64(std::bit_cast<std::uint32_t>(v)); }
    void flag(bool v) { u64(v ? 1 : 0); }
    void text(std::string_view s) {
        u64(s.size());
        bytes(s.data(), s.size());
    }
};

}  // namespace

namespace montaje {

std::optional<std::uint64_t> measure_sig_of(const MountedBase& node) {
    if (!node.text || node.text->runs) return 0;
    const TextSpec& t = *node.text;
    if (t.spans) return std::nullopt;
    Fnv f;
    f.text(t.content);
    f.f32(t.size);
    f.f32(t.weight);
    f.f32(t.line_height);
    f.u64(t.align);
    f.flag(t.italic);
    f.flag(t.max_lines.has_value());
    f.u64(t.max_lines.value_or(0));
    f.flag(t.family.has_value());
    f.text(t.family.value_or(std::string()));
    f.flag(t.ellipsis);
    f.f32(t.letter_spacing);
    f.f32(t.word_spacing);
    f.flag(t.nowrap);
    f.flag(t.break_anywhere);
    f.text(t.font_features);
    f.text(t.font_variations);
    f.f32(t.width);
    return f.h;
}

namespace detail {

LayoutNode place_node(orvane_layout::LayoutTree& tree, Style&& style, std::size_t index,
                      const std::vector<LayoutNode>* recycle, std::span<const LayoutNode> children,
                      bool has_children) {
    if (recycle) {
        const LayoutNode ln = (*recycle)[index];
        auto& engine = tree.engine();
        if (!(engine.style(ln) == style)) (void)engine.set_style(ln, style);
        return ln;
    }
    if (has_children) {
        auto r = tree.node(style, children);
        if (r) return *r;
        // Cannot happen with ids from this tree; keep the frame going with a leaf.
        std::fprintf(stderr, "layout node: %s\n", r.error().display().c_str());
    }
    auto r = tree.leaf(style);
    if (!r) {
        std::fprintf(stderr, "layout leaf: %s\n", r.error().display().c_str());
        return 0;
    }
    return *r;
}

void record_leaf(LayoutNode node, const MountedBase& n, MeasureMap& measures,
                 LeafSizeMap& leaf_sizes) {
    if (n.leaf_size) leaf_sizes[node] = *n.leaf_size;
    if (n.text && !n.text->runs)
        measures.insert_or_assign(node, static_cast<const TextMeasure&>(*n.text));
}

}  // namespace detail

}  // namespace montaje

namespace retenido {

void intercambiar_retenido(RetainedLayout& r, std::vector<std::size_t>&& counts,
                           std::vector<std::optional<std::uint64_t>>&& sigs) {
    r.spare_counts = std::move(r.last_counts);
    r.last_counts = std::move(counts);
    r.spare_sigs = std::move(r.last_sigs);
    r.last_sigs = std::move(sigs);
}

namespace detail {

void mark_changed_text(orvane_layout::LayoutTree& tree, NodeSeq nodes,
                       const std::vector<std::optional<std::uint64_t>>& last,
                       std::vector<std::optional<std::uint64_t>>& sigs) {
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const MountedBase& n = nodes[j];
        const auto sig = montaje::measure_sig_of(n);
        const bool same = sig && j < last.size() && last[j] && *last[j] == *sig;
        if (!same) (void)tree.engine().mark_dirty(n.layout_node);
        sigs.push_back(sig);
    }
}

void record_fresh(NodeSeq nodes, std::vector<LayoutNode>& node_ids,
                  std::vector<std::optional<std::uint64_t>>& sigs) {
    node_ids.clear();
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        node_ids.push_back(nodes[j].layout_node);
        sigs.push_back(montaje::measure_sig_of(nodes[j]));
    }
}

}  // namespace detail

}  // namespace retenido

}  // namespace render

}  // namespace orvane_compositor
