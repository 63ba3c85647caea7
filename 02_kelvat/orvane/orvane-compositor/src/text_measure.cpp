/*
 * Measures text nodes for the flex layout by laying the text out through the Typesetter and
 * reporting its size and first baseline. measure_text_node turns the node's nowrap flag and the
 * width the layout offers into an optional wrap limit. It then lays out either the styled spans or
 * the plain text and returns a width, a height and the first line's baseline. TextMeasurer is the
 * callback the layout calls for each node; it finds that node's TextMeasure in a map.
 * compute_with_text builds the callback and runs the tree's computation, handing on an earlier
 * layout.
 */
#include "orvane_compositor/text_measure.hpp"

namespace orvane_compositor::render::medicion {

namespace pf = platform::flex;

orvane_text::Layout layout_plain_text(orvane_text::Typesetter& ts, const TextMeasure& m,
                                      std::optional<float> max_width) {
    orvane_text::TextParams p;
    p.size = m.size;
    p.max_width = max_width;
    // Any stored alignment above 3 is read as 3, so the cast never leaves the four values 0 to 3.
    p.align = static_cast<orvane_text::TextAlign>(std::min<std::uint8_t>(m.align, 3));
    p.line_height = m.line_height;
    p.italic = m.italic;
    if (m.family) p.family = std::string_view(*m.family);
    p.weight = m.weight;
    p.underline = m.underline;
    p.strikethrough = m.strikethrough;
    p.letter_spacing = m.letter_spacing;
    p.word_spacing = m.word_spacing;
    p.break_anywhere = m.break_anywhere;
    p.features = m.font_features;
    p.variations = m.font_variations;
    p.width = m.width;
    // A missing max_lines stays empty, which lays out every line; a value is copied into the
    // size_t count that layout_clamped takes.
    std::optional<std::size_t> lines;
    if (m.max_lines) lines = *m.max_lines;
    return ts.layout_clamped(m.content, p, lines, m.ellipsis);
}

std::pair<float, float> measure_text_node(orvane_text::Typesetter& ts, const TextMeasure& m,
                                          std::optional<float> known_width,
                                          pf::AvailableSpace available_width,
                                          std::optional<float>* baseline) {
    // No limit means no wrapping. nowrap keeps it empty, and so does a MaxContent width, which
    // matches none of the branches below.
    std::optional<float> limit;
    if (!m.nowrap) {
        if (known_width) {
            // A width already fixed by layout gets one extra unit of slack, e.g. a known width of
            // 120 wraps at 121.
            limit = *known_width + 1.0f;
        } else if (available_width.kind == pf::AvailableSpace::Kind::Definite) {
            limit = available_width.value;
        } else if (available_width.kind == pf::AvailableSpace::Kind::MinContent) {
            // A zero limit asks for the min-content layout, the text broken at every point it
            // allows.
            limit = 0.0f;
        }
    }
    std::optional<std::string_view> family;
    if (m.family) family = *m.family;
    const auto align = static_cast<orvane_text::TextAlign>(std::min<std::uint8_t>(m.align, 3));
    orvane_text::Layout l;
    if (m.spans && !m.spans->empty()) {
        // Span layout gets a fixed opaque black colour; only the width, height and lines of the
        // result are read below.
        l = ts.layout_spans(m.content, m.size, orvane_text::Color{0, 0, 0, 1}, m.weight,
                            m.line_height, m.italic, family, m.underline, m.strikethrough, *m.spans,
                            limit, align);
    } else {
        l = layout_plain_text(ts, m, limit);
    }
    if (baseline) {
        // Text that yields no lines reports no baseline rather than a stale or zero one.
        if (l.lines.empty())
            baseline->reset();
        else
            *baseline = l.lines.front().baseline;
    }
    // With a limit the wrapped width is returned; without one the full_width of the layout is
    // returned.
    return {limit ? l.width : l.full_width, l.height};
}

pf::Measured TextMeasurer::operator()(const pf::MeasureInput& in) const {
    const auto it = measures.find(in.node);
    // A node with no entry in the map measures 0 by 0 with no baseline.
    if (it == measures.end()) return {{0.0f, 0.0f}, std::nullopt};
    std::optional<float> baseline;
    const auto [w, h] =
        measure_text_node(ts, it->second, in.known.width, in.available.width, &baseline);
    return {{w, h}, baseline};
}

orvane_layout::Result<orvane_layout::ComputedLayout> compute_with_text(
    orvane_layout::LayoutTree& tree, LayoutNode root, float width, float height,
    const MeasureMap& measures, orvane_text::Typesetter& ts,
    std::optional<orvane_layout::ComputedLayout> previous) {
    TextMeasurer m{measures, ts};
    // The earlier layout is moved in so the tree's reusing computation can take it over.
    return tree.compute_with_measure_reciclando(root, width, height, m, std::move(previous));
}

}  // namespace orvane_compositor::render::medicion
