#pragma once
// Text selection on a selectable text node: where a press puts the cursor, how a move extends
// it, the selected text, and its highlight.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane_compositor/mounted.hpp"
#include "orvane_compositor/view.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_text/typesetter.hpp"
#include "platform_vector/scene.hpp"

namespace orvane_ui {

struct TextSelection {
    std::size_t anchor = 0, focus = 0;  // byte offsets into the node's text
    std::uint64_t key = 0;              // the node's selection key
    bool extending = false;             // while the button that started it is down

    // The selection collapsed at the offset under a point local to the node (a node of the
    // given height, whose text is laid out as `layout`).
    static TextSelection at(const orvane_compositor::TextSpec& t, const orvane_text::Layout& layout,
                            float lx, float ly, float height, std::uint64_t key);
    void extend_to(const orvane_compositor::TextSpec& t, const orvane_text::Layout& layout,
                   float lx, float ly, float height);
};

// A text selectable as plain text: neither pre-coloured runs nor styled spans.
bool plain_text(const orvane_compositor::TextSpec& t);

// The selected bytes when the range is ordered, inside the text and on character boundaries.
std::optional<std::string> selected_text(const TextSelection& s, std::string_view content);

// Fills the selection's rectangles over its node, when the node is there with plain text.
void paint_selection(platform::vector::Scene& scene, orvane_text::Typesetter& ts,
                     orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
                     const TextSelection& s);

}  // namespace orvane_ui
