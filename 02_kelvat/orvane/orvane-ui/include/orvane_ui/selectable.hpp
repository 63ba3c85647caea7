#pragma once
// Selectable text nodes as selection and input find them: the node by its selection key, and
// its text laid out as it is painted.
#include <cstdint>
#include <optional>
#include <utility>

#include "orvane_compositor/mounted.hpp"
#include "orvane_compositor/view.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_text/typesetter.hpp"

namespace orvane_ui::eventloop::helpers {

// The node's text laid out as it is painted, at the node's width.
orvane_text::Layout build_selectable_layout(orvane_text::Typesetter& ts,
                                            const orvane_compositor::TextSpec& t, float width);
// The first node with that selection key, when its text is plain and it has a rectangle: a
// copy of its text attributes and the rectangle.
std::optional<std::pair<orvane_compositor::TextSpec, orvane_layout::LayoutRect>> selectable_node_in(
    orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
    std::uint64_t key);

}  // namespace orvane_ui::eventloop::helpers
