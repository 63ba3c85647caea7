// Flexbox: items, lines, flexible lengths, alignment, baselines and absolutely placed
// children.
#include <algorithm>
#include <cmath>

#include "engine.hpp"

namespace platform::flex::detail {

namespace {

template <class T>
T& main_of(Size<T>& s, bool row) {
    return row ? s.width : s.height;
}
template <class T>
T& cross_of(Size<T>& s, bool row) {
    return row ? s.height : s.width;
}
template <class T>
T main_of(const Size<T>& s, bool row) {
    return row ? s.width : s.height;
}
template <class T>
T cross_of(const Size<T>& s, bool row) {
    return row ? s.height : s.width;
}
template <class T>
Size<T> make_size(T main, T cross, bool row) {
    return row ? Size<T>{main, cross} : Size<T>{cross, main};
}

// Margins in flex-relative terms: main start/end and cross start/end.
struct FlexEdges {
    float ms = 0, me = 0, cs = 0, ce = 0;
};

struct Item {
    NodeId id = 0;
    const Style* style = nullptr;
    Size<opt> size, min, max;
    FlexEdges margin;
    bool auto_ms = false, auto_me = false, auto_cs = false, auto_ce = false;
    Size<float> pb;
    AlignItems align = AlignItems::Stretch;
    float basis = 0, hypo = 0, target = 0, cross = 0, violation = 0;
    float min_main = 0;
    bool min_known = false, frozen = false, stretched = false;
    // Its height, once laid out, is not a basis for its children's percentages.
    bool height_indefinite = false;
    opt max_main;
    Size<opt> measure_known;
    AvailableSpace cross_avail;
    float main_pos = 0, cross_pos = 0;
    opt baseline;  // from the margin box's cross start
};

struct Line {
    std::size_t begin = 0, end = 0;
    float cross = 0, offset = 0, baseline = 0;
};

float ensure_min(Engine& e, Item& it, Size<opt> inner, bool row) {
    if (it.min_known) return it.min_main;
    // Automatic minimum: the min-content size, capped by a definite size and the max size;
    // a scroll container's is 0.
    if (scroll_container(*it.style)) {
        it.min_main = 0;
        it.min_known = true;
        return 0;
    }
    Size<AvailableSpace> av = make_size(AvailableSpace::min_content(), it.cross_avail, row);
    float content = main_of(
        e.compute(it.id, it.measure_known, inner, av, false, row ? Raw::Width : Raw::Height), row);
    if (main_of(it.size, row)) content = std::min(content, *main_of(it.size, row));
    if (it.max_main) content = std::min(content, *it.max_main);
    it.min_main = content;
    it.min_known = true;
    return content;
}

}  // namespace

Size<float> Engine::flexbox(NodeId id, Size<opt> known, Size<opt> parent,
                            Size<AvailableSpace> avail, bool perform, Raw raw,
                            bool height_indefinite) {
    // Node records never move during a computation, so the style is read in place.
    Style raw_copy;
    const Style* sp = &t.nodes[id].style;
    if (raw != Raw::None) {
        raw_copy = raw_style(*sp, raw);
        sp = &raw_copy;
    }
    const Style& s = *sp;
    const bool row =
        s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
    const bool rev = s.flex_direction == FlexDirection::RowReverse ||
                     s.flex_direction == FlexDirection::ColumnReverse;
    const bool wrap = s.flex_wrap != FlexWrap::NoWrap;
    const bool wrap_rev = s.flex_wrap == FlexWrap::WrapReverse;

    const Box box = resolve_box(s, known, parent);
    const Edges<float>&pad = box.padding, &bor = box.border;
    const Size<float> pb = box.padding_border;
    const Size<opt>&mn = box.min, &mx = box.max;
    const Size<opt> node = box.size;
    if (!perform && node.width && node.height) return {*node.width, *node.height};
    const std::vector<NodeId> children = ordered_children(id, perform);

    Size<opt> inner{node.width ? opt(*node.width - pb.width) : std::nullopt,
                    node.height ? opt(*node.height - pb.height) : std::nullopt};
    const Size<AvailableSpace> inner_avail{
        inner_available(inner.width, avail.width, pb.width, mx.width),
        inner_available(inner.height, avail.height, pb.height, mx.height)};
    // What the items' percentages resolve against: a height found from content is no basis.
    Size<opt> pct = inner;
    if (height_indefinite) pct.height.reset();

    const float main_gap = resolve0(row ? s.gap.width : s.gap.height, row ? pct.width : pct.height);
    const float cross_gap =
        resolve0(row ? s.gap.height : s.gap.width, row ? pct.height : pct.width);

    // Flex items with their flex base and hypothetical main sizes.
    std::vector<Item> items;
    items.reserve(children.size());
    for (NodeId c : children) {
        const Style& cs = t.nodes[c].style;
        if (cs.position == Position::Absolute) continue;
        Item it;
        it.id = c;
        it.style = &cs;
        it.min = resolve_size(cs.min_size, pct);
        it.max = resolve_size(cs.max_size, pct);
        it.size = resolve_size(cs.size, pct);
        const Edges<float> m = resolve_edges(cs.margin, inner.width);
        const auto is_auto = [](Dimension d) { return d.unit == Unit::Auto; };
        if (row) {
            it.margin = {rev ? m.right : m.left, rev ? m.left : m.right,
                         wrap_rev ? m.bottom : m.top, wrap_rev ? m.top : m.bottom};
            it.auto_ms = is_auto(rev ? cs.margin.right : cs.margin.left);
            it.auto_me = is_auto(rev ? cs.margin.left : cs.margin.right);
            it.auto_cs = is_auto(wrap_rev ? cs.margin.bottom : cs.margin.top);
            it.auto_ce = is_auto(wrap_rev ? cs.margin.top : cs.margin.bottom);
        } else {
            it.margin = {rev ? m.bottom : m.top, rev ? m.top : m.bottom,
                         wrap_rev ? m.right : m.left, wrap_rev ? m.left : m.right};
            it.auto_ms = is_auto(rev ? cs.margin.bottom : cs.margin.top);
            it.auto_me = is_auto(rev ? cs.margin.top : cs.margin.bottom);
            it.auto_cs = is_auto(wrap_rev ? cs.margin.right : cs.margin.left);
            it.auto_ce = is_auto(wrap_rev ? cs.margin.left : cs.margin.right);
        }
        const Edges<float> ip = resolve_edges(cs.padding, inner.width);
        const Edges<float> ib = resolve_edges(cs.border, inner.width);
        it.pb = {ip.left + ip.right + ib.left + ib.right, ip.top + ip.bottom + ib.top + ib.bottom};
        AlignItems al = cs.align_self == AlignItems::Normal ? s.align_items : cs.align_self;
        it.align = al == AlignItems::Normal ? AlignItems::Stretch : al;
        // Baselines are aligned in single-direction rows only; elsewhere they start.
        if (it.align == AlignItems::Baseline && (!row || wrap_rev))
            it.align = AlignItems::FlexStart;
        it.max_main = main_of(it.max, row);
        const float cross_margins = it.margin.cs + it.margin.ce;
        // A cross size that is not auto (a percentage of an indefinite size included) is
        // never stretched; a stretched aspect ratio gives the main size instead.
        const bool has_ratio = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
        it.stretched = it.align == AlignItems::Stretch &&
                       (row ? cs.size.height : cs.size.width).unit == Unit::Auto && !it.auto_cs &&
                       !it.auto_ce;
        if (!it.stretched) it.size = apply_aspect(it.size, cs.aspect_ratio);
        // The main size feeds the flex base size unclamped; the flex algorithm clamps it.
        cross_of(it.size, row) =
            clamp_opt(cross_of(it.size, row), cross_of(it.min, row), cross_of(it.max, row));

        opt cross_known = cross_of(it.size, row);
        const opt inner_cross = cross_of(inner, row);
        if (!cross_known && it.stretched && !wrap && inner_cross)
            cross_known =
                clampf(*inner_cross - cross_margins, cross_of(it.min, row), cross_of(it.max, row));
        it.measure_known = make_size<opt>(std::nullopt, cross_known, row);
        it.cross_avail = shrink_by(cross_of(inner_avail, row), cross_margins);

        const Dimension main_min_style = row ? cs.min_size.width : cs.min_size.height;
        if (main_min_style.unit != Unit::Auto) {
            it.min_main = main_of(it.min, row).value_or(0.0f);
            it.min_known = true;
        }
        bool content_based = false;
        const bool basis_content = cs.flex_basis.unit == Unit::Content;
        // A percentage height that finds no basis sizes as auto but, not being auto, is not
        // stretched either. Only a stretched or definite height is a basis for the item's own
        // children; on the main axis, a definite container or flex basis gives one.
        const opt basis_def = resolve(cs.flex_basis, main_of(pct, row));
        it.height_indefinite =
            row ? !it.stretched && !cross_of(it.size, row)
                : !main_of(pct, row) && !basis_def &&
                      !(cs.flex_basis.unit == Unit::Auto && main_of(it.size, row));
        if (opt b = basis_def) {
            it.basis = *b;
        } else if (!basis_content && main_of(it.size, row)) {
            it.basis = *main_of(it.size, row);
        } else if (!basis_content && has_ratio && cross_known) {
            it.basis = row ? *cross_known * *cs.aspect_ratio : *cross_known / *cs.aspect_ratio;
        } else {
            Size<AvailableSpace> av = make_size(AvailableSpace::max_content(), it.cross_avail, row);
            it.basis = main_of(
                compute(c, it.measure_known, pct, av, false, row ? Raw::Width : Raw::Height), row);
            content_based = true;
        }
        it.basis = std::max(it.basis, main_of(it.pb, row));
        items.push_back(it);
        Item& ref = items.back();
        // A content-based basis is already at least the min-content size.
        const float lo = ref.min_known   ? ref.min_main
                         : content_based ? 0.0f
                                         : ensure_min(*this, ref, pct, row);
        ref.hypo = std::max(clampf(ref.basis, lo, ref.max_main), main_of(ref.pb, row));
    }

    // Flex lines.
    std::vector<Line> lines;
    if (!items.empty()) {
        if (!wrap) {
            lines.push_back({0, items.size()});
        } else {
            // The block axis never fits its auto size to the space offered: a column
            // container with an auto height wraps only against its max height.
            AvailableSpace ma = main_of(inner_avail, row);
            if (!row && !main_of(inner, row) && ma.is_definite())
                ma = main_of(mx, row)
                         ? AvailableSpace::definite(*main_of(mx, row) - main_of(pb, row))
                         : AvailableSpace::max_content();
            const float limit = ma.is_definite()                              ? ma.value
                                : ma.kind == AvailableSpace::Kind::MinContent ? 0.0f
                                                                              : INF;
            Line cur{0, 0};
            float len = 0;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const float outer = items[i].hypo + items[i].margin.ms + items[i].margin.me;
                if (i > cur.begin && len + main_gap + outer > limit + 1e-3f) {
                    cur.end = i;
                    lines.push_back(cur);
                    cur = {i, i};
                    len = outer;
                } else {
                    len += (i > cur.begin ? main_gap : 0.0f) + outer;
                }
            }
            cur.end = items.size();
            lines.push_back(cur);
        }
    }

    auto min_content_contribution = [&](Item& it) {
        float v = main_of(it.size, row) ? *main_of(it.size, row) : ensure_min(*this, it, pct, row);
        if (it.min_known) v = std::max(v, it.min_main);
        v = clampf(v, std::nullopt, it.max_main);
        return std::max(v, main_of(it.pb, row)) + it.margin.ms + it.margin.me;
    };

    // The container's inner main size.
    float inner_main = 0;
    if (main_of(inner, row)) {
        inner_main = *main_of(inner, row);
    } else {
        const AvailableSpace ma = main_of(inner_avail, row);
        float content = 0;
        if (ma.kind == AvailableSpace::Kind::MinContent) {
            for (std::size_t i = 0; i < items.size(); ++i) {
                const float c = min_content_contribution(items[i]);
                content = wrap ? std::max(content, c) : content + c + (i > 0 ? main_gap : 0.0f);
            }
        } else {
            for (const Line& l : lines) {
                float len = 0;
                for (std::size_t i = l.begin; i < l.end; ++i)
                    len += items[i].hypo + items[i].margin.ms + items[i].margin.me +
                           (i > l.begin ? main_gap : 0.0f);
                content = std::max(content, len);
            }
            if (ma.is_definite() && row) {
                if (lines.size() > 1) {
                    content = ma.value;
                } else if (content > ma.value) {
                    float floor = 0;
                    for (std::size_t i = 0; i < items.size(); ++i)
                        floor += min_content_contribution(items[i]) + (i > 0 ? main_gap : 0.0f);
                    content = std::max(ma.value, std::min(content, floor));
                }
            }
        }
        const opt lo = main_of(mn, row) ? opt(*main_of(mn, row) - main_of(pb, row)) : std::nullopt;
        const opt hi = main_of(mx, row) ? opt(*main_of(mx, row) - main_of(pb, row)) : std::nullopt;
        inner_main = std::max(0.0f, clampf(content, lo, hi));
    }

    // Resolving flexible lengths, line by line.
    for (const Line& l : lines) {
        float used = 0;
        for (std::size_t i = l.begin; i < l.end; ++i)
            used += items[i].hypo + items[i].margin.ms + items[i].margin.me;
        const float gaps = main_gap * static_cast<float>(l.end - l.begin - 1);
        used += gaps;
        const bool growing = used < inner_main;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            it.target = it.hypo;
            const float factor = growing ? it.style->flex_grow : it.style->flex_shrink;
            it.frozen = factor == 0.0f || (growing && it.basis > it.hypo) ||
                        (!growing && it.basis < it.hypo);
            if (!growing && !it.frozen) ensure_min(*this, it, pct, row);
        }
        auto free_space = [&] {
            float sp = inner_main - gaps;
            for (std::size_t i = l.begin; i < l.end; ++i) {
                const Item& it = items[i];
                sp -= it.margin.ms + it.margin.me + (it.frozen ? it.target : it.basis);
            }
            return sp;
        };
        const float initial_free = free_space();
        for (std::size_t round = 0; round <= l.end - l.begin; ++round) {
            bool any = false;
            float sum_factors = 0, sum_scaled = 0;
            for (std::size_t i = l.begin; i < l.end; ++i) {
                const Item& it = items[i];
                if (it.frozen) continue;
                any = true;
                sum_factors += growing ? it.style->flex_grow : it.style->flex_shrink;
                sum_scaled += it.style->flex_shrink * (it.basis - main_of(it.pb, row));
            }
            if (!any) break;
            float remaining = free_space();
            if (sum_factors < 1.0f) {
                const float alt = initial_free * sum_factors;
                if (std::fabs(alt) < std::fabs(remaining)) remaining = alt;
            }
            float total = 0;
            for (std::size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                float target = it.basis;
                if (remaining != 0.0f) {
                    if (growing && sum_factors > 0.0f) {
                        target = it.basis + remaining * it.style->flex_grow / sum_factors;
                    } else if (!growing && sum_scaled > 0.0f) {
                        const float scaled =
                            it.style->flex_shrink * (it.basis - main_of(it.pb, row));
                        target = it.basis + remaining * scaled / sum_scaled;
                    }
                }
                const float lo = std::max(it.min_known ? it.min_main : 0.0f, main_of(it.pb, row));
                const float clamped = clampf(target, lo, it.max_main);
                it.violation = clamped - target;
                it.target = clamped;
                total += it.violation;
            }
            for (std::size_t i = l.begin; i < l.end; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                if (total == 0.0f || (total > 0.0f && it.violation > 0.0f) ||
                    (total < 0.0f && it.violation < 0.0f))
                    it.frozen = true;
            }
        }
    }

    // Hypothetical cross sizes.
    const opt def_inner_cross = cross_of(inner, row);
    for (Item& it : items) {
        const opt cs = cross_of(it.size, row);
        if (cs) {
            it.cross = *cs;
            continue;
        }
        if (it.stretched && !wrap && def_inner_cross) {
            it.cross = std::max(clampf(*def_inner_cross - it.margin.cs - it.margin.ce,
                                       cross_of(it.min, row), cross_of(it.max, row)),
                                cross_of(it.pb, row));
            continue;
        }
        Size<opt> k = make_size<opt>(it.target, std::nullopt, row);
        Size<AvailableSpace> av =
            make_size(AvailableSpace::definite(it.target), it.cross_avail, row);
        it.cross = cross_of(compute(it.id, k, pct, av, false), row);
    }

    // Baselines of baseline-aligned items, laid out at their hypothetical sizes.
    for (Item& it : items) {
        if (it.align != AlignItems::Baseline || it.auto_cs || it.auto_ce) continue;
        const Size<float> b = make_size(it.target, it.cross, row);
        compute(it.id, {b.width, b.height}, pct,
                {AvailableSpace::definite(b.width), AvailableSpace::definite(b.height)}, true,
                Raw::None, it.height_indefinite);
        it.baseline = it.margin.cs + first_baseline(it.id, b).value_or(b.height);
    }

    // Line cross sizes and the container's inner cross size.
    for (Line& l : lines) {
        l.cross = 0;
        float above = 0, below = 0;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const Item& it = items[i];
            const float outer = it.cross + it.margin.cs + it.margin.ce;
            if (it.baseline) {
                above = std::max(above, *it.baseline);
                below = std::max(below, outer - *it.baseline);
            } else {
                l.cross = std::max(l.cross, outer);
            }
        }
        l.baseline = above;
        l.cross = std::max(l.cross, above + below);
    }
    float inner_cross = 0;
    if (def_inner_cross) {
        inner_cross = *def_inner_cross;
    } else {
        float total = 0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            total += lines[i].cross + (i > 0 ? cross_gap : 0.0f);
        const opt lo =
            cross_of(mn, row) ? opt(*cross_of(mn, row) - cross_of(pb, row)) : std::nullopt;
        const opt hi =
            cross_of(mx, row) ? opt(*cross_of(mx, row) - cross_of(pb, row)) : std::nullopt;
        inner_cross = std::max(0.0f, clampf(total, lo, hi));
    }
    if (!wrap && !lines.empty()) lines[0].cross = inner_cross;

    // align-content.
    if (wrap && !lines.empty()) {
        const float n = static_cast<float>(lines.size());
        float free = inner_cross - cross_gap * (n - 1);
        for (const Line& l : lines) free -= l.cross;
        AlignContent ac = s.align_content;
        if (ac == AlignContent::Normal) ac = AlignContent::Stretch;
        if (ac == AlignContent::Start)
            ac = wrap_rev ? AlignContent::FlexEnd : AlignContent::FlexStart;
        if (ac == AlignContent::End)
            ac = wrap_rev ? AlignContent::FlexStart : AlignContent::FlexEnd;
        if (ac == AlignContent::Stretch && free > 0) {
            for (Line& l : lines) l.cross += free / n;
            free = 0;
        }
        const Spread sp = spread(ac, free, n);
        const float start = sp.start, between = sp.between;
        float pos = start;
        for (Line& l : lines) {
            l.offset = pos;
            pos += l.cross + cross_gap + between;
        }
    }

    // Stretching, then placement on both axes.
    AlignContent jc = s.justify_content;
    if (jc == AlignContent::Normal || jc == AlignContent::Stretch) jc = AlignContent::FlexStart;
    if (jc == AlignContent::Start) jc = rev ? AlignContent::FlexEnd : AlignContent::FlexStart;
    if (jc == AlignContent::End) jc = rev ? AlignContent::FlexStart : AlignContent::FlexEnd;
    for (const Line& l : lines) {
        const float n = static_cast<float>(l.end - l.begin);
        float free = inner_main - main_gap * (n - 1);
        int autos = 0;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            free -= it.target + it.margin.ms + it.margin.me;
            autos += (it.auto_ms ? 1 : 0) + (it.auto_me ? 1 : 0);
            if (it.stretched)
                it.cross = std::max(clampf(l.cross - it.margin.cs - it.margin.ce,
                                           cross_of(it.min, row), cross_of(it.max, row)),
                                    cross_of(it.pb, row));
        }
        if (free > 0 && autos > 0) {
            const float each = free / static_cast<float>(autos);
            for (std::size_t i = l.begin; i < l.end; ++i) {
                if (items[i].auto_ms) items[i].margin.ms = each;
                if (items[i].auto_me) items[i].margin.me = each;
            }
            free = 0;
        }
        const Spread sp = spread(jc, free, n);
        const float start = sp.start, between = sp.between;
        float pos = start;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            Item& it = items[i];
            pos += it.margin.ms;
            it.main_pos = pos;
            pos += it.target + it.margin.me + main_gap + between;

            const float cfree = l.cross - it.cross - it.margin.cs - it.margin.ce;
            float off = 0;
            if (it.auto_cs || it.auto_ce) {
                const float f = std::max(cfree, 0.0f);
                off = it.auto_cs ? (it.auto_ce ? f / 2 : f) : 0.0f;
            } else if (it.baseline) {
                off = l.baseline - *it.baseline;
            } else {
                off = align_offset(it.align, cfree, wrap_rev);
            }
            it.cross_pos = l.offset + it.margin.cs + off;
        }
    }

    Size<float> result = make_size(inner_main, inner_cross, row);
    result.width = node.width ? *node.width : result.width + pb.width;
    result.height = node.height ? *node.height : result.height + pb.height;
    if (!perform) return result;

    Size<opt> final_inner{result.width - pb.width, result.height - pb.height};
    if (!pct.height) final_inner.height.reset();
    const float origin_x = pad.left + bor.left;
    const float origin_y = pad.top + bor.top;
    for (Item& it : items) {
        float mpos = it.main_pos;
        float cpos = it.cross_pos;
        if (rev) mpos = inner_main - mpos - it.target;
        if (wrap_rev) cpos = inner_cross - cpos - it.cross;
        float x = origin_x + (row ? mpos : cpos);
        float y = origin_y + (row ? cpos : mpos);
        const auto [dx, dy] = relative_offset(*it.style, final_inner);
        x += dx;
        y += dy;
        const Size<float> box = make_size(it.target, it.cross, row);
        const Size<float> got =
            compute(it.id, {box.width, box.height}, final_inner,
                    {AvailableSpace::definite(box.width), AvailableSpace::definite(box.height)},
                    true, Raw::None, it.height_indefinite);
        t.nodes[it.id].unrounded = {x, y, got.width, got.height};
    }

    // The first baseline: of the first baseline-aligned item of the first line, else of
    // the first item.
    Node& self = t.nodes[id];
    self.baseline_child = NO_PARENT;
    if (!lines.empty()) {
        const Line& l = lines[0];
        std::size_t pick = l.begin;
        for (std::size_t i = l.begin; i < l.end; ++i)
            if (items[i].baseline) {
                pick = i;
                break;
            }
        self.baseline_child = items[pick].id;
    }

    // Absolutely positioned children: the containing block is the padding box; the static
    // position is that of a sole item of the container.
    const Size<float> cb{result.width - bor.left - bor.right, result.height - bor.top - bor.bottom};
    float mf = 0;
    switch (jc) {
        case AlignContent::FlexEnd:
            mf = 1;
            break;
        case AlignContent::Center:
        case AlignContent::SpaceAround:
        case AlignContent::SpaceEvenly:
            mf = 0.5f;
            break;
        default:
            break;
    }
    if (rev) mf = 1 - mf;
    for (NodeId c : children) {
        const Style& cs = t.nodes[c].style;
        if (cs.position != Position::Absolute) continue;
        const AlignItems al = cs.align_self == AlignItems::Normal ? s.align_items : cs.align_self;
        float cf = align_offset(al, 1.0f, wrap_rev);
        if (wrap_rev) cf = 1 - cf;
        const Size<float> area = make_size(inner_main, inner_cross, row);
        place_absolute(c, bor.left, bor.top, cb,
                       {origin_x, origin_y, area.width, area.height, row ? mf : cf, row ? cf : mf});
    }
    return result;
}

}  // namespace platform::flex::detail
