/*
 * Finds the selectable plain-text node with a given key and builds the layout used to hit-test and
 * paint its selection.
 */
#include "orvane_ui/selectable.hpp"

#include "orvane_compositor/text_measure.hpp"
#include "orvane_ui/text_selection.hpp"

namespace orvane_ui::eventloop::helpers {

orvane_text::Layout build_selectable_layout(orvane_text::Typesetter& ts,
                                            const orvane_compositor::TextSpec& t, float width) {
    std::optional<float> max_width;
    // Wrapped text gets the box width plus one as its limit; nowrap text gets none.
    if (!t.nowrap) max_width = width + 1.0f;
    return orvane_compositor::render::medicion::layout_plain_text(ts, t, max_width);
}

std::optional<std::pair<orvane_compositor::TextSpec, orvane_layout::LayoutRect>> selectable_node_in(
    orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
    std::uint64_t key) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& n = nodes[i];
        if (n.selectable != key) continue;
        const auto r = layout.get(n.layout_node);
        // The search stops at the first node with the key, even when that node cannot be used.
        if (!n.text || !plain_text(*n.text) || !r) return std::nullopt;
        return std::pair{*n.text, *r};
    }
    return std::nullopt;
}

}  // namespace orvane_ui::eventloop::helpers
