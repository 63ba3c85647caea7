// Grid placement: grid lines resolved by number or name, spans, auto-placement, and the grid
// built from them with its implicit tracks.
#include <algorithm>
#include <map>

#include "grid_layout.hpp"

namespace platform::flex::detail {

namespace {

// True when index `line` exists in `names` and lists `name`; an index past the end bears no names
// here.
bool named(const Names& names, std::size_t line, const std::string& name) {
    return line < names.size() &&
           std::find(names[line].begin(), names[line].end(), name) != names[line].end();
}

// Every line index bearing `name`, in ascending order, so nth_named can count from either end.
std::vector<int> lines_named(const Names& names, const std::string& name) {
    std::vector<int> out;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (named(names, i, name)) out.push_back(static_cast<int>(i));
    return out;
}

// The nth line of a name, counting from the end when n < 0; every implicit line past the
// explicit grid bears every name.
int nth_named(const Names& names, const std::string& name, int n, int e) {
    const std::vector<int> hits = lines_named(names, name);
    const int count = static_cast<int>(hits.size());
    if (n > 0) return n <= count ? hits[n - 1] : e + (n - count);
    const int m = -n;
    return m <= count ? hits[count - m] : -(m - count);
}

}  // namespace

std::optional<int> line_of(const GridLine& l, bool is_start, const Names& names, int e) {
    if (l.kind != GridLine::Kind::Line) return std::nullopt;
    if (l.name.empty()) {
        if (l.number == 0) return std::nullopt;
        // Numbers count from 1 at the start or from -1 at the end: with e = 3, 2 gives 1, -1 gives
        // 3 and -4 gives 0. A number of 0 with no name is treated as no line.
        return l.number > 0 ? l.number - 1 : e + 1 + l.number;
    }
    // A name without a number first tries lines bearing this side's "-start" or "-end" form, which
    // add_areas creates, and then the plain name. If neither exists it resolves to e + 1, the
    // first implicit line.
    if (l.number == 0) {
        const std::string side = l.name + (is_start ? "-start" : "-end");
        if (!lines_named(names, side).empty()) return nth_named(names, side, 1, e);
        return nth_named(names, l.name, 1, e);
    }
    return nth_named(names, l.name, l.number, e);
}

namespace {

// Counts below 1, including an unset 0, span one track.
int span_count(const GridLine& l) {
    return std::max(1, l.number);
}

}  // namespace

// Finds the line a span reaches from `from`, going backward when `back`. An unnamed span moves n
// lines. A named one takes the nth named line strictly beyond `from`, nearest first, and counts
// any shortfall as implicit lines past whichever is further out: `from` or the explicit grid's
// edge (0 or e).
int span_to(const Names& names, const GridLine& l, int from, bool back, int e) {
    const int n = span_count(l);
    if (l.name.empty()) return back ? from - n : from + n;
    std::vector<int> hits = lines_named(names, l.name);
    std::vector<int> side;
    for (int h : hits)
        if (back ? h < from : h > from) side.push_back(h);
    if (back) std::reverse(side.begin(), side.end());
    const int count = static_cast<int>(side.size());
    if (n <= count) return side[n - 1];
    return back ? std::min(from, 0) - (n - count) : std::max(from, e) + (n - count);
}

// Turns one axis's start and end into a half-open Placement, which is definite only when at least
// one side resolves to a line.
Placement resolve_placement(const GridPlacement& p, const Names& names, int e) {
    const std::optional<int> s = line_of(p.start, true, names, e);
    const std::optional<int> en = line_of(p.end, false, names, e);
    if (s && en) {
        int a = *s, b = *en;
        // Equal lines still give one track, and reversed ones are swapped: start 3, end 1 becomes
        // [1, 3).
        if (a == b) b = a + 1;
        if (a > b) std::swap(a, b);
        return {true, a, b};
    }
    if (s) {
        // An end that is not a span leaves a single track after the start; the end-only case below
        // mirrors this.
        const int b =
            p.end.kind == GridLine::Kind::Span ? span_to(names, p.end, *s, false, e) : *s + 1;
        return {true, *s, b};
    }
    if (en) {
        const int a =
            p.start.kind == GridLine::Kind::Span ? span_to(names, p.start, *en, true, e) : *en - 1;
        return {true, a, *en};
    }
    // Auto-placed: a named span counts as one track.
    int n = 1;
    if (p.start.kind == GridLine::Kind::Span) {
        n = p.start.name.empty() ? span_count(p.start) : 1;
    } else if (p.end.kind == GridLine::Kind::Span) {
        n = p.end.name.empty() ? span_count(p.end) : 1;
    }
    // Indefinite: start 0 and end n carry only the span, for auto_place to use.
    return {false, 0, n};
}

namespace {

// Cells taken, by major then minor line index.
class Occupancy {
  public:
    // Minor indices must lie in [minor_lo, minor_hi). Major rows count from major_lo and are added
    // as they are taken.
    Occupancy(int minor_lo, int minor_hi, int major_lo)
        : lo_(minor_lo), width_(minor_hi - minor_lo), major_lo_(major_lo) {}
    bool free(int major, int major_span, int minor, int minor_span) const {
        for (int r = major; r < major + major_span; ++r) {
            const std::size_t ri = static_cast<std::size_t>(r - major_lo_);
            // Rows not yet stored hold nothing, so the rest of the span is free.
            if (ri >= rows_.size()) break;
            for (int c = minor; c < minor + minor_span; ++c)
                if (rows_[ri][static_cast<std::size_t>(c - lo_)]) return false;
        }
        return true;
    }
    void take(int major, int major_span, int minor, int minor_span) {
        for (int r = major; r < major + major_span; ++r) {
            const std::size_t ri = static_cast<std::size_t>(r - major_lo_);
            // Grows the rows until the one being taken exists; each new row is empty and width_
            // cells wide.
            while (rows_.size() <= ri)
                rows_.emplace_back(static_cast<std::size_t>(width_), std::uint8_t{0});
            for (int c = minor; c < minor + minor_span; ++c)
                rows_[ri][static_cast<std::size_t>(c - lo_)] = 1;
        }
    }

  private:
    int lo_, width_, major_lo_;
    std::vector<std::vector<std::uint8_t>> rows_;
};

bool overlaps(const Placement& a0, const Placement& a1, const Placement& b0, const Placement& b1) {
    // Both placements are half-open, so areas that only share an edge do not overlap.
    return a0.start < b0.end && b0.start < a0.end && a1.start < b1.end && b1.start < a1.end;
}

}  // namespace

// Auto-placement in the order given. `minor` is the axis the flow fills (0 for row flow).
// Returns each axis's lowest line index.
std::pair<int, int> auto_place(std::vector<GridItem>& items, int minor, bool dense,
                               int explicit_minor) {
    // Axis indices are 0 and 1, so the major axis is the other one.
    const int major = 1 - minor;
    // Items fixed on both axes, then those fixed on the major axis.
    for (GridItem& it : items) it.placed = it.placement[0].definite && it.placement[1].definite;
    // For sparse flow, this holds the minor line after the last item this pass put at each major
    // start line. Later items with the same start line search from there.
    std::map<int, int> row_cursor;
    for (GridItem& it : items) {
        if (it.placed || !it.placement[major].definite || it.placement[minor].definite) continue;
        const int span = it.placement[minor].span();
        int c = dense ? 0 : row_cursor[it.placement[major].start];
        for (;; ++c) {
            Placement cand{true, c, c + span};
            bool clash = false;
            // Checked against every item already placed: those fixed on both axes and those this
            // loop placed earlier.
            for (const GridItem& o : items)
                if (o.placed && &o != &it &&
                    overlaps(o.placement[major], o.placement[minor], it.placement[major], cand)) {
                    clash = true;
                    break;
                }
            if (!clash) break;
        }
        it.placement[minor] = {true, c, c + span};
        it.placed = true;
        row_cursor[it.placement[major].start] = c + span;
    }
    // The minor extent of the implicit grid.
    int lo = 0, hi = explicit_minor, major_lo = 0, widest = 1;
    // lo and major_lo start at 0 and only fall below it, and hi starts at the explicit track count
    // on the minor axis. widest is the largest minor span among items still to be auto-placed.
    for (const GridItem& it : items) {
        if (it.placement[minor].definite) {
            lo = std::min(lo, it.placement[minor].start);
            hi = std::max(hi, it.placement[minor].end);
        } else {
            widest = std::max(widest, it.placement[minor].span());
        }
        if (it.placement[major].definite) major_lo = std::min(major_lo, it.placement[major].start);
    }
    // Makes room for the widest auto item: with lo = 0, hi = 3 and one item spanning 5, hi becomes
    // 5. This also ensures the wrapping loop below always finds a fit.
    hi = std::max(hi, lo + widest);
    Occupancy occ(lo, hi, major_lo);
    for (const GridItem& it : items)
        if (it.placed)
            occ.take(it.placement[major].start, it.placement[major].span(),
                     it.placement[minor].start, it.placement[minor].span());
    // One cursor walks through the remaining items in order, so sparse flow never places an item
    // before an earlier one.
    int cur_major = major_lo, cur_minor = lo;
    for (GridItem& it : items) {
        if (it.placed) continue;
        const int mspan = it.placement[major].span();
        // For an item fixed on the minor axis only, dense flow restarts at the first major line.
        // Sparse flow moves to the next major line when the fixed start is behind the cursor. In
        // both cases it then moves down until the cells are free.
        if (it.placement[minor].definite) {
            const int start = it.placement[minor].start, span = it.placement[minor].span();
            if (dense) {
                cur_major = major_lo;
            } else if (start < cur_minor) {
                ++cur_major;
            }
            cur_minor = start;
            while (!occ.free(cur_major, mspan, start, span)) ++cur_major;
        } else {
            const int span = it.placement[minor].span();
            if (dense) {
                cur_major = major_lo;
                cur_minor = lo;
            }
            // For a fully auto item, scan the minor axis from the cursor. When the span would pass
            // hi, wrap to lo on the next major line. Rows past the occupied ones are free, so the
            // loop ends.
            for (;;) {
                while (cur_minor + span <= hi && !occ.free(cur_major, mspan, cur_minor, span))
                    ++cur_minor;
                if (cur_minor + span <= hi) break;
                ++cur_major;
                cur_minor = lo;
            }
            it.placement[minor] = {true, cur_minor, cur_minor + span};
        }
        it.placement[major] = {true, cur_major, cur_major + mspan};
        occ.take(cur_major, mspan, it.placement[minor].start, it.placement[minor].span());
        it.placed = true;
    }
    // Returns the lowest lines as (columns, rows); in row flow the minor axis is the columns.
    return minor == 0 ? std::pair<int, int>{lo, major_lo} : std::pair<int, int>{major_lo, lo};
}

namespace {

// The tracks of axis `a` from line `lo` to line `hi`: explicit ones from the template, the
// others from grid-auto-rows/-columns repeated outward from the explicit grid.
void axis_tracks(const GridContainer& gc, Grid& g, int a, int lo, int hi, int explicit_end,
                 opt basis) {
    const Style& s = gc.style;
    const std::vector<TrackSize>& autos = a == 0 ? s.grid_auto_columns : s.grid_auto_rows;
    const int na = static_cast<int>(autos.size());
    std::vector<Track>& out = a == 0 ? g.cols : g.rows;
    for (int k = lo; k < hi; ++k) {
        // With no auto sizes, a track outside the template keeps a default TrackSize.
        TrackSize ts{};
        if (k >= 0 && k < static_cast<int>(g.explicit_axes[a].tracks.size())) {
            ts = g.explicit_axes[a].tracks[k];
        } else if (na > 0) {
            const int off = k >= 0 ? k - static_cast<int>(g.explicit_axes[a].tracks.size()) : k;
            ts = off >= 0 ? autos[off % na] : autos[na - 1 - ((-off - 1) % na)];
            // Tracks inside the explicit size but past the template, which areas add, index the
            // auto list by k itself.
            if (k >= 0 && k < explicit_end) ts = autos[k % na];
        }
        Track tr;
        // A percentage against an indefinite size behaves as auto.
        const auto fix = [&](TrackBreadth br) {
            if (br.kind == Kind::Percent && !basis) return TrackBreadth{};
            // A percentage fit-content limit is resolved against the basis, or falls back to
            // max-content when there is no basis.
            if (br.kind == Kind::FitContent && br.percent) {
                if (!basis) return TrackBreadth{Kind::MaxContent};
                br.value *= *basis;
                br.percent = false;
            }
            return br;
        };
        tr.min = fix(ts.min);
        tr.max = fix(ts.max);
        // A flexible minimum becomes the default breadth.
        if (tr.min.kind == Kind::Fr) tr.min = TrackBreadth{};
        // Tracks from an auto-fit repetition start collapsed; build_grid reopens the ones an item
        // occupies.
        tr.collapsed = k >= 0 && k < static_cast<int>(g.explicit_axes[a].auto_fit.size()) &&
                       g.explicit_axes[a].auto_fit[k];
        // Sets the starting base size and growth limit from the fixed breadths.
        reset(tr, basis);
        out.push_back(tr);
    }
}

}  // namespace

// Builds the grid in order: explicit axes from the template, placement of in-flow children,
// implicit tracks around them, then placements shifted to 0-based track indices.
Grid build_grid(Engine& e, const GridContainer& gc, opt inner_w, float col_gap, float row_gap) {
    const Style& s = gc.style;
    Grid g;
    g.explicit_axes[0] =
        explicit_axis(s.grid_template_columns, inner_w, gc.max_width, gc.min_width, col_gap);
    g.explicit_axes[1] = explicit_axis(s.grid_template_rows, gc.definite_height, gc.max_height,
                                       gc.min_height, row_gap);
    const auto [area_rows, area_cols] =
        add_areas(s.grid_template_areas, g.explicit_axes[0], g.explicit_axes[1]);
    // Areas can make the explicit grid larger than the template's tracks.
    const int explicit_size[2] = {
        std::max(static_cast<int>(g.explicit_axes[0].tracks.size()), area_cols),
        std::max(static_cast<int>(g.explicit_axes[1].tracks.size()), area_rows)};
    for (NodeId c : gc.children) {
        const Style& cs = e.t.nodes[c].style;
        // Absolutely positioned children do not become grid items here.
        if (cs.position == Position::Absolute) continue;
        GridItem it;
        it.id = c;
        it.style = &cs;
        it.placement[0] =
            resolve_placement(cs.grid_column, g.explicit_axes[0].names, explicit_size[0]);
        it.placement[1] =
            resolve_placement(cs.grid_row, g.explicit_axes[1].names, explicit_size[1]);
        g.items.push_back(it);
    }
    // Row flow fills axis 0, the columns, first.
    const auto [lo_c, lo_r] = auto_place(g.items, gc.row_flow ? 0 : 1, gc.dense,
                                         gc.row_flow ? explicit_size[0] : explicit_size[1]);
    // Both axes cover at least the explicit lines and every item's lines, including lines before
    // 0.
    int lo[2] = {lo_c, lo_r}, hi[2] = {explicit_size[0], explicit_size[1]};
    for (const GridItem& it : g.items)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], it.placement[a].start);
            hi[a] = std::max(hi[a], it.placement[a].end);
        }
    for (int a = 0; a < 2; ++a) {
        g.first_line[a] = lo[a];
        axis_tracks(gc, g, a, lo[a], hi[a], explicit_size[a],
                    a == 0 ? inner_w : gc.definite_height);
    }
    for (GridItem& it : g.items)
        for (int a = 0; a < 2; ++a) {
            // Shifts placements to track indices: with first_line -2, lines [-1, 1) become tracks
            // [1, 3).
            it.placement[a].start -= g.first_line[a];
            it.placement[a].end -= g.first_line[a];
            std::vector<Track>& tr = a == 0 ? g.cols : g.rows;
            // Any item reopens the auto-fit tracks it covers.
            for (int k = it.placement[a].start; k < it.placement[a].end; ++k)
                tr[k].collapsed = false;
        }
    for (std::vector<Track>* tracks : {&g.cols, &g.rows})
        for (Track& tr : *tracks)
            if (tr.collapsed) {
                // Auto-fit tracks left empty become fixed at zero.
                tr.min = tr.max = {Kind::Points, 0};
                reset(tr, std::nullopt);
            }
    return g;
}

}  // namespace platform::flex::detail
