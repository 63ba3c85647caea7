/*
 * Maps pointer positions in a selectable plain-text node to byte offsets, turns a selection into
 * its text and paints its highlight. TextSelection::at starts a collapsed selection, and extend_to
 * moves only the focus. Hit testing subtracts the same vertical offset that painting adds, so
 * clicks and highlight line up. pintar_seleccion finds the node by key, rebuilds its layout with
 * build_selectable_layout and fills each selection rectangle in scene coordinates.
 */
#include "orvane_ui/seleccion.hpp"

#include <algorithm>

#include "orvane_compositor/text_measure.hpp"
#include "platform_richtext/layout.hpp"

namespace orvane_ui {

namespace {
// Painting centres a one-line-high text block in its box when it is centred.
float desplazamiento_vertical(const orvane_compositor::TextSpec& t, const orvane_text::Layout& l,
                              float alto) {
    // Example: box height 40, layout height 16 and align 1 give (40 − 16) × 0.5 = 12. A layout
    // taller than the box clamps to 0.
    return t.align == 1 ? std::max(0.0f, (alto - l.height) * 0.5f) : 0.0f;
}
}  // namespace

TextSelection TextSelection::at(const orvane_compositor::TextSpec& t,
                                const orvane_text::Layout& layout, float lx, float ly, float alto,
                                std::uint64_t key) {
    const std::size_t o = platform::richtext::offset_at_point(
        layout, lx, ly - desplazamiento_vertical(t, layout, alto));
    // Anchor and focus start at the same offset, so the selection is empty until extended.
    return TextSelection{o, o, key, true};
}

void TextSelection::extend_to(const orvane_compositor::TextSpec& t,
                              const orvane_text::Layout& layout, float lx, float ly, float alto) {
    focus = platform::richtext::offset_at_point(layout, lx,
                                                ly - desplazamiento_vertical(t, layout, alto));
}

bool texto_plano(const orvane_compositor::TextSpec& t) {
    return !t.runs && !t.spans;
}

orvane_text::Layout eventloop::helpers::build_selectable_layout(
    orvane_text::Typesetter& ts, const orvane_compositor::TextSpec& t, float width) {
    std::optional<float> max_width;
    // With nowrap no maximum width is passed; otherwise wrapping uses the box width plus one.
    if (!t.nowrap) max_width = width + 1.0f;
    return orvane_compositor::render::medicion::layout_plain_text(ts, t, max_width);
}

std::optional<std::string> texto_seleccionado(const TextSelection& s, std::string_view content) {
    const std::size_t a = std::min(s.anchor, s.focus), b = std::max(s.anchor, s.focus);
    // An end past the content, or one landing inside a UTF-8 sequence (on a byte of the form
    // 10xxxxxx), gives nullopt rather than cutting a character. An offset equal to the size counts
    // as a boundary.
    if (b > content.size()) return std::nullopt;
    auto frontera = [&](std::size_t i) {
        return i == content.size() || (static_cast<unsigned char>(content[i]) & 0xC0) != 0x80;
    };
    if (!frontera(a) || !frontera(b)) return std::nullopt;
    return std::string(content.substr(a, b - a));
}

std::optional<std::pair<orvane_compositor::TextSpec, orvane_layout::LayoutRect>>
eventloop::helpers::selectable_node_in(orvane_compositor::NodeSeq nodes,
                                       const orvane_layout::ComputedLayout& layout,
                                       std::uint64_t key) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        if (n.selectable != key) continue;
        const auto r = layout.get(n.layout_node);
        // Only the first node with the key is examined. If it lacks text, is not plain or has no
        // rectangle, the search ends with nullopt.
        if (!n.text || !texto_plano(*n.text) || !r) return std::nullopt;
        return std::pair{*n.text, *r};
    }
    return std::nullopt;
}

void pintar_seleccion(platform::vector::Scene& scene, orvane_text::Typesetter& ts,
                      orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
                      const TextSelection& s) {
    if (s.anchor == s.focus) return;
    const auto nodo = eventloop::helpers::selectable_node_in(nodes, layout, s.key);
    if (!nodo) return;
    const auto& [t, r] = *nodo;
    const auto l = eventloop::helpers::build_selectable_layout(ts, t, r.width);
    const float dy = desplazamiento_vertical(t, l, r.height);
    // The rectangles come in layout coordinates and are shifted by the box origin plus dy.
    const auto rects = platform::richtext::selection_rects(l, std::min(s.anchor, s.focus),
                                                           std::max(s.anchor, s.focus));
    for (const auto& q : rects)
        scene.fill(platform::geom::FillRule::NonZero, platform::geom::Affine::identity(),
                   seleccion::RESALTE, std::nullopt,
                   platform::geom::Rect{r.x + q.x0, r.y + dy + q.y0, r.x + q.x1, r.y + dy + q.y1});
}

}  // namespace orvane_ui
