#pragma once
// Text measurement for the layout engine: the measure of a text leaf and the layout pass that
// measures them.
#include <optional>
#include <utility>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"
#include "platform_flex/flex.hpp"

namespace orvane_compositor::render::medicion {

// A plain (unspanned) text laid out with its own typography, wrapped at `max_width` when
// given and clamped to its line limit: what is measured is what is painted.
orvane_text::Layout layout_plain_text(orvane_text::Typesetter& ts, const TextMeasure& m,
                                      std::optional<float> max_width);

// The size of a text leaf: the width limit comes from the known width (plus one pixel, so
// that a text measured at exactly that width never wraps), else from the available space.
// `baseline`, when given, receives the first line's baseline from the top (none without lines).
std::pair<float, float> measure_text_node(orvane_text::Typesetter& ts, const TextMeasure& m,
                                          std::optional<float> known_width,
                                          platform::flex::AvailableSpace available_width,
                                          std::optional<float>* baseline = nullptr);

// The measure callable that the layout engine calls for every leaf: text leaves are measured,
// with the baseline of their first line for rows aligned on baselines; other leaves have no
// content size.
struct TextMeasurer {
    const MeasureMap& measures;
    orvane_text::Typesetter& ts;
    platform::flex::Measured operator()(const platform::flex::MeasureInput& in) const;
};

// Lays the tree out at width × height measuring its text leaves; fills `previous` when given.
orvane_layout::Result<orvane_layout::ComputedLayout> compute_with_text(
    orvane_layout::LayoutTree& tree, LayoutNode root, float width, float height,
    const MeasureMap& measures, orvane_text::Typesetter& ts,
    std::optional<orvane_layout::ComputedLayout> previous = std::nullopt);

}  // namespace orvane_compositor::render::medicion
