// First baselines: a leaf's measured one, or that of the child its container takes it from.
#include "engine.hpp"

namespace platform::flex::detail {

opt Engine::first_baseline(NodeId id, Size<float> size) {
    const Node& n = t.nodes[id];
    if (n.style.display == Display::None) return std::nullopt;
    if (n.children.empty() && n.style.display != Display::Grid) {
        if (!measure) return std::nullopt;
        const Size<opt> content{std::max(0.0f, size.width - n.padding_border.width),
                                std::max(0.0f, size.height - n.padding_border.height)};
        const Measured m = (*measure)(MeasureInput{
            content,
            {AvailableSpace::definite(*content.width), AvailableSpace::definite(*content.height)},
            id,
            nullptr,
            &n.style});
        return m.baseline ? opt(n.content_top + *m.baseline) : std::nullopt;
    }
    if (n.baseline_child == NO_PARENT) return std::nullopt;
    return t.nodes[n.baseline_child].unrounded.y + baseline_of(n.baseline_child);
}

float Engine::baseline_of(NodeId c) {
    const Layout& l = t.nodes[c].unrounded;
    return first_baseline(c, {l.width, l.height}).value_or(l.height);
}

}  // namespace platform::flex::detail
