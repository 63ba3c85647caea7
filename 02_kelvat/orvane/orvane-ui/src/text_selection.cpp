/*
 * Hit-tests and paints a selection inside a selectable plain-text node. A selection holds anchor
 * and focus byte offsets plus the node key. at collapses it at a point, extend_to moves only the
 * focus, and selected_text cuts the bytes between the two ends. paint_selection finds the node
 * again by key, rebuilds its layout and fills each selection rectangle with RESALTE.
 */
#include "orvane_ui/text_selection.hpp"

#include <algorithm>

#include "orvane_ui/selectable.hpp"
#include "platform_richtext/layout.hpp"

namespace orvane_ui {

namespace {
// The highlight over selected text.
constexpr platform::vector::Color RESALTE{86.0f / 255, 148.0f / 255, 246.0f / 255, 80.0f / 255};

// Painting centres a one-line-high text block in its box when it is centred.
float vertical_scroll(const orvane_compositor::TextSpec& t, const orvane_text::Layout& l,
                      float height) {
    // Example: box height 40, layout height 16 and align 1 give 12, while taller layouts clamp to
    // 0. Hit testing subtracts this offset and painting adds it.
    return t.align == 1 ? std::max(0.0f, (height - l.height) * 0.5f) : 0.0f;
}
}  // namespace

TextSelection TextSelection::at(const orvane_compositor::TextSpec& t,
                                const orvane_text::Layout& layout, float lx, float ly, float height,
                                std::uint64_t key) {
    const std::size_t o =
        platform::richtext::offset_at_point(layout, lx, ly - vertical_scroll(t, layout, height));
    return TextSelection{o, o, key, true};
}

void TextSelection::extend_to(const orvane_compositor::TextSpec& t,
                              const orvane_text::Layout& layout, float lx, float ly, float height) {
    focus =
        platform::richtext::offset_at_point(layout, lx, ly - vertical_scroll(t, layout, height));
}

bool plain_text(const orvane_compositor::TextSpec& t) {
    // A spec is plain only when it has neither runs nor spans.
    return !t.runs && !t.spans;
}

std::optional<std::string> selected_text(const TextSelection& s, std::string_view content) {
    const std::size_t a = std::min(s.anchor, s.focus), b = std::max(s.anchor, s.focus);
    if (b > content.size()) return std::nullopt;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so an end there yields nullopt. The
    // content's size is a valid end.
    auto boundary = [&](std::size_t i) {
        return i == content.size() || (static_cast<unsigned char>(content[i]) & 0xC0) != 0x80;
    };
    if (!boundary(a) || !boundary(b)) return std::nullopt;
    return std::string(content.substr(a, b - a));
}

void paint_selection(platform::vector::Scene& scene, orvane_text::Typesetter& ts,
                     orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
                     const TextSelection& s) {
    // An empty selection paints nothing.
    if (s.anchor == s.focus) return;
    const auto node = eventloop::helpers::selectable_node_in(nodes, layout, s.key);
    if (!node) return;
    const auto& [t, r] = *node;
    const auto l = eventloop::helpers::build_selectable_layout(ts, t, r.width);
    const float dy = vertical_scroll(t, l, r.height);
    const auto rects = platform::richtext::selection_rects(l, std::min(s.anchor, s.focus),
                                                           std::max(s.anchor, s.focus));
    // The rectangles are in layout coordinates and are offset here by the box origin and dy.
    for (const auto& q : rects)
        scene.fill(platform::geom::FillRule::NonZero, platform::geom::Affine::identity(), RESALTE,
                   std::nullopt,
                   platform::geom::Rect{r.x + q.x0, r.y + dy + q.y0, r.x + q.x1, r.y + dy + q.y1});
}

}  // namespace orvane_ui
