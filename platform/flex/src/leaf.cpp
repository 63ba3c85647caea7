// A box without children: its size fixed by style, or its content measured by the caller.
#include "engine.hpp"

namespace platform::flex::detail {

Size<float> Engine::leaf(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                         bool perform, Raw raw) {
    const Style& stored = t.nodes[id].style;
    const Style s = raw == Raw::None ? stored : raw_style(stored, raw);
    const Box b = resolve_box(s, known, parent);
    const Size<float> pb = b.padding_border;
    Node& n = t.nodes[id];
    if (perform) {
        // Kept for measuring the baseline later, where one is aligned.
        n.baseline_child = NO_PARENT;
        n.content_top = b.padding.top + b.border.top;
        n.padding_border = pb;
    }
    if (b.size.width && b.size.height) return {*b.size.width, *b.size.height};
    Measured content{};
    if (measure) {
        Size<opt> kc{b.size.width ? opt(*b.size.width - pb.width) : std::nullopt,
                     b.size.height ? opt(*b.size.height - pb.height) : std::nullopt};
        Size<AvailableSpace> ac{shrink_by(avail.width, pb.width),
                                shrink_by(avail.height, pb.height)};
        content = (*measure)(MeasureInput{kc, ac, id, nullptr, &stored});
    }
    const float w = b.size.width ? *b.size.width
                                 : clampf(content.size.width + pb.width, b.min.width, b.max.width);
    const Size<opt> both = apply_aspect(Size<opt>{w, b.size.height}, s.aspect_ratio);
    const float h = both.height
                        ? *both.height
                        : clampf(content.size.height + pb.height, b.min.height, b.max.height);
    return {std::max(w, pb.width), std::max(h, pb.height)};
}

}  // namespace platform::flex::detail
