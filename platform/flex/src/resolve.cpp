// Resolving a node's box and the offsets and spaces derived from it.
#include "resolve.hpp"

namespace platform::flex::detail {

Style raw_style(const Style& st, Raw raw) {
    Style s = st;
    if (raw == Raw::Width) s.size.width = s.min_size.width = s.max_size.width = Dimension{};
    if (raw == Raw::Height) s.size.height = s.min_size.height = s.max_size.height = Dimension{};
    return s;
}

Box resolve_box(const Style& s, Size<opt> known, Size<opt> parent) {
    Box b;
    b.padding = resolve_edges(s.padding, parent.width);
    b.border = resolve_edges(s.border, parent.width);
    b.padding_border = sum_edges(b.padding, b.border);
    b.min = resolve_size(s.min_size, parent);
    b.max = resolve_size(s.max_size, parent);
    Size<opt> sz = apply_aspect(resolve_size(s.size, parent), s.aspect_ratio);
    sz = {clamp_opt(sz.width, b.min.width, b.max.width),
          clamp_opt(sz.height, b.min.height, b.max.height)};
    Size<opt> size{known.width ? known.width : sz.width, known.height ? known.height : sz.height};
    size = apply_aspect(size, s.aspect_ratio);
    if (size.width) size.width = std::max(*size.width, b.padding_border.width);
    if (size.height) size.height = std::max(*size.height, b.padding_border.height);
    b.size = size;
    return b;
}

AvailableSpace inner_available(opt inner, AvailableSpace a, float padding_border, opt max) {
    if (inner) return AvailableSpace::definite(*inner);
    if (!a.is_definite()) return a;
    float v = a.value;
    if (max) v = std::min(v, *max);
    return AvailableSpace::definite(std::max(0.0f, v - padding_border));
}

std::pair<float, float> relative_offset(const Style& s, Size<opt> cb) {
    float dx = 0, dy = 0;
    if (opt l = resolve(s.inset.left, cb.width)) {
        dx = *l;
    } else if (opt r = resolve(s.inset.right, cb.width)) {
        dx = -*r;
    }
    if (opt tp = resolve(s.inset.top, cb.height)) {
        dy = *tp;
    } else if (opt b = resolve(s.inset.bottom, cb.height)) {
        dy = -*b;
    }
    return {dx, dy};
}

}  // namespace platform::flex::detail
