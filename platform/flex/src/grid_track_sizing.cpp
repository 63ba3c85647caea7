// The grid track sizing algorithm on one axis: base sizes and growth limits from the items
// in single tracks, then spanning items, then items crossing flexible tracks; maximizing the
// tracks, expanding flexible tracks and stretching auto tracks.
#include <algorithm>

#include "grid_layout.hpp"

namespace platform::flex::detail {

// The base size starts at the fixed minimum (points, or a percentage of a known basis), else 0. A
// flexible track's growth limit equals its base size; other tracks take the fixed maximum or INF.
// Example: min 10 points with max auto gives base 10 and limit INF.
void reset(Track& t, opt basis) {
    t.base_size = fixed_breadth(t.min, basis).value_or(0.0f);
    t.growth_limit = flexible(t) ? t.base_size : fixed_breadth(t.max, basis).value_or(INF);
    t.growth_limit = std::max(t.growth_limit, t.base_size);
    t.infinitely_growable = false;
}

namespace {

// Where a step of the intrinsic sizing puts space.
enum class Step : std::uint8_t {
    // The first three steps raise base sizes and the last two raise growth limits;
    // size_spanning_items runs them in this order for each group.
    IntrinsicMin,
    ContentMin,
    MaxContentMin,
    IntrinsicMax,
    MaxContentMax
};

// Fills `amount` into the tracks `which` equally, none past its room; returns what is left.
template <class Room>
float fill_equally(std::vector<Track>& tr, std::vector<int>& which, float amount, Room room) {
    // Tracks with the least room come first, so whatever they cannot take stays in `amount` and is
    // shared among the rest.
    std::sort(which.begin(), which.end(), [&](int a, int b) {
        return room(tr[a]) - tr[a].item_incurred_increase <
               room(tr[b]) - tr[b].item_incurred_increase;
    });
    std::size_t left = which.size();
    for (int i : which) {
        Track& t = tr[i];
        // Example: 30 into rooms of 5, 20 and 20. The first track takes 5 of its 10 share, leaving
        // 25, so the other two take 12.5 each and nothing is returned.
        const float share = amount / static_cast<float>(left);
        const float r = std::max(0.0f, room(t) - t.item_incurred_increase);
        const float take = std::min(share, r);
        // This adds to any increase already recorded, so callers zero item_incurred_increase
        // first.
        t.item_incurred_increase += take;
        amount -= take;
        --left;
    }
    return amount;
}

// Sizes one axis in place through `tr`, which refers to the grid's tracks. run calls the phases in
// order, and total reads the result.
struct Sizer {
    std::vector<Track>& tr;
    float gap;
    AvailableSpace avail;  // of the grid's inner size on this axis
    const std::vector<Span>& spans;
    ItemContributions& contrib;

    // Counts the gaps between non-collapsed tracks in [a, b): three tracks with one collapsed give
    // one gap, and no tracks give zero.
    float gaps_in(int a, int b) const {
        int n = 0;
        for (int i = a; i < b; ++i) n += tr[i].collapsed ? 0 : 1;
        return gap * static_cast<float>(std::max(0, n - 1));
    }
    float total() const {
        float s = 0;
        for (const Track& t : tr) s += t.base_size;
        return s + gaps_in(0, static_cast<int>(tr.size()));
    }
    // True when the available space is not definite; callers then ask for the min-content
    // contribution instead of the minimum contribution.
    bool constrained() const { return !avail.is_definite(); }

    // Raises the base sizes or growth limits of tracks under the spans in `group` by whatever each
    // item needs beyond what its tracks already have. Increases are collected per track and
    // applied only after the whole group, so items in one group don't see each other's growth.
    void distribute(const std::vector<Span>& group, Step step) {
        const bool for_limits = step == Step::IntrinsicMax || step == Step::MaxContentMax;
        const auto affected = [&](const Track& t) {
            switch (step) {
                case Step::IntrinsicMin:
                    return intrinsic_min(t);
                case Step::ContentMin:
                    return t.min.kind == Kind::MinContent || t.min.kind == Kind::MaxContent;
                case Step::MaxContentMin:
                    return t.min.kind == Kind::MaxContent ||
                           (t.min.kind == Kind::Auto &&
                            avail.kind == AvailableSpace::Kind::MaxContent);
                case Step::IntrinsicMax:
                    return intrinsic_max(t);
                case Step::MaxContentMax:
                    return max_content_max(t);
            }
            return false;
        };
        const auto size_of = [&](const Track& t) {
            // Limit steps measure from the growth limit while it is finite, else from the base
            // size.
            return for_limits && t.growth_limit != INF ? t.growth_limit : t.base_size;
        };
        const auto fit_arg = [](const Track& t) {
            return t.max.kind == Kind::FitContent ? t.max.value : INF;
        };
        for (Track& t : tr) t.planned_increase = 0;
        std::vector<int> which, beyond;
        for (const Span& sp : group) {
            float need = 0;
            switch (step) {
                case Step::IntrinsicMin:
                    need = contrib(sp, constrained() ? Need::MinContent : Need::Minimum);
                    break;
                case Step::ContentMin:
                case Step::IntrinsicMax:
                    need = contrib(sp, Need::MinContent);
                    break;
                default:
                    need = contrib(sp, Need::MaxContent);
                    break;
            }
            // Example: a need of 100 across two tracks with gap 10 and sizes 20 and 30 leaves an
            // extra 40 to fill into the affected tracks.
            float extra = need - gaps_in(sp.start, sp.end);
            which.clear();
            for (int i = sp.start; i < sp.end; ++i) {
                extra -= size_of(tr[i]);
                if (affected(tr[i]) && !tr[i].collapsed) which.push_back(i);
            }
            // Skip the item when nothing needs adding or no track in its span matches this step.
            if (extra <= 0 || which.empty()) continue;
            for (int i : which) tr[i].item_incurred_increase = 0;
            // First fill up to each track's room. Base steps go up to the growth limit or the
            // fit-content argument; limit steps grow only infinite or infinitely growable limits.
            extra = fill_equally(tr, which, extra, [&](const Track& t) {
                if (!for_limits) return std::min(t.growth_limit, fit_arg(t)) - t.base_size;
                if (t.growth_limit != INF && !t.infinitely_growable) return 0.0f;
                return fit_arg(t) - size_of(t);
            });
            if (extra > 0) {
                beyond.clear();
                for (int i : which) {
                    const Track& t = tr[i];
                    // What remains goes past the limits. Base steps give it only to tracks passing
                    // intrinsic_max (max_content_max at MaxContentMin), falling back to all
                    // affected tracks; limit steps give it to all affected tracks.
                    const bool ok = for_limits                    ? true
                                    : step == Step::MaxContentMin ? max_content_max(t)
                                                                  : intrinsic_max(t);
                    if (ok) beyond.push_back(i);
                }
                if (beyond.empty()) beyond = which;
                extra = fill_equally(tr, beyond, extra, [&](const Track& t) {
                    return t.max.kind == Kind::FitContent ? fit_arg(t) - size_of(t) : INF;
                });
                // After fit-content caps are reached, the rest goes without bound.
                if (extra > 0) fill_equally(tr, beyond, extra, [](const Track&) { return INF; });
            }
            // The largest need among the group's items is kept, not their sum.
            for (int i : which)
                tr[i].planned_increase =
                    std::max(tr[i].planned_increase, tr[i].item_incurred_increase);
        }
        for (Track& t : tr) {
            if (t.planned_increase <= 0) continue;
            if (!for_limits) {
                t.base_size += t.planned_increase;
            } else if (t.growth_limit == INF) {
                // An infinite limit is replaced by base plus increase. At IntrinsicMax the track
                // is also marked, so MaxContentMax can still grow it.
                t.growth_limit = t.base_size + t.planned_increase;
                if (step == Step::IntrinsicMax) t.infinitely_growable = true;
            } else {
                t.growth_limit += t.planned_increase;
            }
        }
        // After base steps, growth limits never stay below base sizes.
        if (!for_limits)
            for (Track& t : tr) t.growth_limit = std::max(t.growth_limit, t.base_size);
    }

    // The size of one fr over `which` tracks for `space`, leaving out flexible tracks whose
    // base size is larger than their share.
    float find_fr(int a, int b, float space) const {
        // A flexible track whose share (fr × factor) falls below its base size is marked
        // inflexible, and its base is taken out of the space. fr is then found again; each round
        // marks at least one more track, so the loop ends.
        std::vector<bool> inflexible(tr.size(), false);
        for (;;) {
            float left = space, flex = 0;
            for (int i = a; i < b; ++i) {
                const Track& t = tr[i];
                if (flexible(t) && !inflexible[i]) {
                    flex += t.max.value;
                } else {
                    left -= t.base_size;
                }
            }
            // A factor sum below 1 counts as 1.
            const float fr = left / std::max(flex, 1.0f);
            bool again = false;
            for (int i = a; i < b; ++i) {
                const Track& t = tr[i];
                // Example: space 300 with two 1fr tracks of base 200 and 0 gives fr 150. The first
                // track is frozen, leaving 100 for one factor, so fr becomes 100.
                if (flexible(t) && !inflexible[i] && fr * t.max.value < t.base_size) {
                    inflexible[i] = true;
                    again = true;
                }
            }
            if (!again) return fr;
        }
    }

    // Items in one non-flexible track set its base size and growth limit; returns the widest
    // span of the others.
    int size_single_track_items() {
        // An hi value of -1 means no item set a limit for that track.
        std::vector<float> lo(tr.size(), 0.0f), hi(tr.size(), -1.0f);
        int widest = 1;
        for (const Span& sp : spans) {
            if (sp.crosses_flex) continue;
            if (sp.end - sp.start != 1) {
                widest = std::max(widest, sp.end - sp.start);
                continue;
            }
            Track& t = tr[sp.start];
            if (t.collapsed) continue;
            // Minimum kinds other than the three below leave b at 0, so only reset's base size
            // stands.
            float b = 0;
            if (t.min.kind == Kind::MinContent) {
                b = contrib(sp, Need::MinContent);
            } else if (t.min.kind == Kind::MaxContent) {
                b = contrib(sp, Need::MaxContent);
            } else if (t.min.kind == Kind::Auto) {
                b = contrib(sp, constrained() ? Need::MinContent : Need::Minimum);
            }
            lo[sp.start] = std::max(lo[sp.start], b);
            if (t.max.kind == Kind::MinContent) {
                hi[sp.start] = std::max(hi[sp.start], contrib(sp, Need::MinContent));
            } else if (max_content_max(t)) {
                float v = contrib(sp, Need::MaxContent);
                if (t.max.kind == Kind::FitContent) v = std::min(v, t.max.value);
                hi[sp.start] = std::max(hi[sp.start], v);
            }
        }
        for (std::size_t i = 0; i < tr.size(); ++i) {
            Track& t = tr[i];
            t.base_size = std::max(t.base_size, lo[i]);
            // Item limits replace only infinite growth limits.
            if (hi[i] >= 0 && t.growth_limit == INF) t.growth_limit = hi[i];
            t.growth_limit = std::max(t.growth_limit, t.base_size);
        }
        return widest;
    }

    // Items spanning several non-flexible tracks, narrowest spans first.
    void size_spanning_items(int widest) {
        // Spans are grouped by equal track count, from 2 up to widest, and each group runs through
        // the five steps in order.
        std::vector<Span> group;
        for (int n = 2; n <= widest; ++n) {
            group.clear();
            for (const Span& sp : spans)
                if (!sp.crosses_flex && sp.end - sp.start == n) group.push_back(sp);
            if (group.empty()) continue;
            for (Step st : {Step::IntrinsicMin, Step::ContentMin, Step::MaxContentMin,
                            Step::IntrinsicMax, Step::MaxContentMax})
                distribute(group, st);
        }
    }

    // Items crossing flexible tracks grow those tracks in proportion to their factors.
    void size_flex_crossing_items() {
        for (Track& t : tr) t.planned_increase = 0;
        for (const Span& sp : spans) {
            if (!sp.crosses_flex) continue;
            // Each crossing item's excess over its tracks' base sizes is shared among its flexible
            // tracks that pass intrinsic_min, in proportion to their factors.
            float extra = contrib(sp, constrained() ? Need::MinContent : Need::Minimum) -
                          gaps_in(sp.start, sp.end);
            float flex = 0;
            for (int i = sp.start; i < sp.end; ++i) {
                extra -= tr[i].base_size;
                if (flexible(tr[i]) && intrinsic_min(tr[i])) flex += tr[i].max.value;
            }
            if (extra <= 0 || flex <= 0) continue;
            // Example: an extra 60 over 1fr and 2fr tracks gives 20 and 40; across items, the
            // larger increase is kept.
            for (int i = sp.start; i < sp.end; ++i)
                if (flexible(tr[i]) && intrinsic_min(tr[i]))
                    tr[i].planned_increase =
                        std::max(tr[i].planned_increase, extra * tr[i].max.value / flex);
        }
        for (Track& t : tr) {
            t.base_size += t.planned_increase;
            // Every infinite growth limit becomes the base size, so all limits are finite
            // afterwards, which maximize relies on.
            if (t.growth_limit == INF) t.growth_limit = t.base_size;
            t.growth_limit = std::max(t.growth_limit, t.base_size);
        }
    }

    // Maximize: free space up to the growth limits.
    void maximize() {
        // Under max-content, every track takes its growth limit. Under definite space, free space
        // is shared equally up to the limits, excluding collapsed tracks. Otherwise nothing
        // changes.
        if (avail.kind == AvailableSpace::Kind::MaxContent) {
            for (Track& t : tr) t.base_size = t.growth_limit;
        } else if (avail.is_definite()) {
            const float free = avail.value - total();
            if (free > 0) {
                std::vector<int> all;
                for (std::size_t i = 0; i < tr.size(); ++i) {
                    tr[i].item_incurred_increase = 0;
                    if (!tr[i].collapsed) all.push_back(static_cast<int>(i));
                }
                fill_equally(tr, all, free,
                             [](const Track& t) { return t.growth_limit - t.base_size; });
                for (Track& t : tr) t.base_size += t.item_incurred_increase;
            }
        }
    }

    // Expand the flexible tracks: by the fr that fills the space, or under an intrinsic size
    // by the largest fr their items and sizes need, kept within the grid's min and max.
    void expand_flexible_tracks(opt min_size, opt max_size) {
        bool any_flex = false;
        for (const Track& t : tr) any_flex = any_flex || flexible(t);
        // Flexible tracks are not expanded under min-content available space.
        if (any_flex && avail.kind != AvailableSpace::Kind::MinContent) {
            const int n = static_cast<int>(tr.size());
            const float gaps = gaps_in(0, n);
            float fr = 0;
            if (avail.is_definite()) {
                // Definite space: use the fr that fills the space after gaps.
                fr = find_fr(0, n, avail.value - gaps);
            } else {
                // Indefinite space: use the largest fr implied by any flexible track's base size
                // (tracks with a factor up to 1 use the base size itself) or needed by any
                // crossing item's max-content contribution.
                for (const Track& t : tr)
                    if (flexible(t))
                        fr =
                            std::max(fr, t.max.value > 1 ? t.base_size / t.max.value : t.base_size);
                for (const Span& sp : spans)
                    if (sp.crosses_flex)
                        fr = std::max(
                            fr, find_fr(sp.start, sp.end,
                                        contrib(sp, Need::MaxContent) - gaps_in(sp.start, sp.end)));
                float sum = gaps;
                for (const Track& t : tr)
                    sum += flexible(t) ? std::max(t.base_size, fr * t.max.value) : t.base_size;
                // If the resulting size falls outside the container's min or max size, fr is found
                // again for that size.
                if (min_size && sum < *min_size) fr = find_fr(0, n, *min_size - gaps);
                if (max_size && sum > *max_size) fr = find_fr(0, n, *max_size - gaps);
            }
            // Flexible tracks never shrink below their base size.
            for (Track& t : tr)
                if (flexible(t)) t.base_size = std::max(t.base_size, fr * t.max.value);
        }
    }

    // auto tracks take what is left.
    void stretch_auto_tracks() {
        if (avail.is_definite()) {
            // Free space is split equally among non-collapsed tracks with an auto maximum: 90 over
            // three tracks gives 30 each.
            const float free = avail.value - total();
            int autos = 0;
            for (const Track& t : tr) autos += !t.collapsed && t.max.kind == Kind::Auto ? 1 : 0;
            if (free > 0 && autos > 0)
                for (Track& t : tr)
                    if (!t.collapsed && t.max.kind == Kind::Auto)
                        t.base_size += free / static_cast<float>(autos);
        }
    }

    // The order matters: maximize needs the finite growth limits the earlier phases leave, and
    // flexible expansion and auto stretching use whatever space remains.
    void run(bool stretch_auto, opt min_size, opt max_size) {
        const int widest = size_single_track_items();
        size_spanning_items(widest);
        size_flex_crossing_items();
        maximize();
        expand_flexible_tracks(min_size, max_size);
        if (stretch_auto) stretch_auto_tracks();
    }
};

// Each item's span of tracks on the axis, and whether it crosses a flexible track.
std::vector<Span> spans_of(const Grid& g, int a) {
    // Placements must already be track indices, as build_grid leaves them.
    const std::vector<Track>& tr = g.tracks(a);
    std::vector<Span> out;
    for (std::size_t i = 0; i < g.items.size(); ++i) {
        const Placement& p = g.items[i].placement[a];
        bool fl = false;
        // True when any track in the span is flexible.
        for (int k = p.start; k < p.end; ++k) fl = fl || flexible(tr[k]);
        out.push_back({i, p.start, p.end, fl});
    }
    return out;
}

}  // namespace

float size_tracks(Engine& e, const GridContainer& gc, Grid& g, int axis, AvailableSpace avail,
                  float gap) {
    ItemContributions contrib(e, g, axis);
    const std::vector<Span> spans = spans_of(g, axis);
    const AlignContent mode = axis == 0 ? gc.style.justify_content : gc.style.align_content;
    // Auto tracks stretch only when content alignment on this axis is normal or stretch.
    const bool stretch_auto = mode == AlignContent::Normal || mode == AlignContent::Stretch;
    Sizer sz{g.tracks(axis), gap, avail, spans, contrib};
    sz.run(stretch_auto, axis == 0 ? gc.min_width : gc.min_height,
           axis == 0 ? gc.max_width : gc.max_height);
    // Returns the sum of base sizes plus gaps; the sizes themselves stay in g's tracks.
    return sz.total();
}

}  // namespace platform::flex::detail
