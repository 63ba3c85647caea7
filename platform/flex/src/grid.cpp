// Grid layout: the explicit and implicit grid, placement, the track sizing algorithm,
// alignment and absolutely positioned children.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine.hpp"

namespace platform::flex::detail {

namespace {

using Kind = TrackBreadth::Kind;
using Names = std::vector<std::vector<std::string>>;

// More repetitions than any screen holds; keeps a tiny track from exhausting memory.
constexpr int MAX_REPEAT = 10000;

opt fixed_breadth(const TrackBreadth& b, opt basis) {
    if (b.kind == Kind::Points) return b.value;
    if (b.kind == Kind::Percent && basis) return b.value * *basis;
    return std::nullopt;
}

// The explicit tracks of one axis with the names of their lines (one more than tracks).
struct ExplicitAxis {
    std::vector<TrackSize> tracks;
    Names names;
    std::vector<bool> auto_fit;
};

// The size one track claims when counting auto repetitions: its fixed maximum, else its
// fixed minimum.
float repeat_breadth(const TrackSize& t, opt basis) {
    if (opt v = fixed_breadth(t.max, basis)) return *v;
    if (opt v = fixed_breadth(t.min, basis)) return *v;
    if (t.max.kind == Kind::FitContent && !t.max.percent) return t.max.value;
    return 0.0f;
}

ExplicitAxis explicit_axis(const std::vector<TrackGroup>& groups, opt size, opt max_size,
                           opt min_size, float gap) {
    int auto_count = 1;
    const TrackGroup* autog = nullptr;
    for (const TrackGroup& g : groups)
        if (g.repeat != TrackGroup::Repeat::Count && !g.tracks.empty()) autog = &g;
    if (autog) {
        const opt basis = size ? size : max_size;
        opt space = basis;
        const bool from_min = !space && min_size;
        if (from_min) space = min_size;
        if (space) {
            float fixed = 0;
            int others = 0;
            for (const TrackGroup& g : groups) {
                if (&g == autog) continue;
                for (int k = 0; k < (g.repeat == TrackGroup::Repeat::Count ? g.count : 0); ++k)
                    for (const TrackSize& t : g.tracks) {
                        fixed += repeat_breadth(t, space);
                        ++others;
                    }
            }
            float rep = 0;
            for (const TrackSize& t : autog->tracks) rep += repeat_breadth(t, space);
            const float per = rep + gap * static_cast<float>(autog->tracks.size());
            const float room = *space - fixed - gap * static_cast<float>(others - 1);
            if (per > 0) {
                const float k = room / per;
                auto_count =
                    static_cast<int>(from_min ? std::ceil(k - 1e-4f) : std::floor(k + 1e-4f));
                auto_count = std::clamp(auto_count, 1, MAX_REPEAT);
            }
        }
    }
    ExplicitAxis ax;
    ax.names.emplace_back();
    const auto add = [](std::vector<std::string>& to, const TrackGroup& g, std::size_t i) {
        if (i < g.names.size()) to.insert(to.end(), g.names[i].begin(), g.names[i].end());
    };
    for (const TrackGroup& g : groups) {
        const int reps = g.repeat == TrackGroup::Repeat::Count ? g.count : auto_count;
        for (int r = 0; r < reps; ++r) {
            for (std::size_t i = 0; i < g.tracks.size(); ++i) {
                add(ax.names.back(), g, i);
                ax.tracks.push_back(g.tracks[i]);
                ax.auto_fit.push_back(g.repeat == TrackGroup::Repeat::AutoFit);
                ax.names.emplace_back();
            }
            add(ax.names.back(), g, g.tracks.size());
        }
    }
    return ax;
}

// grid-template-areas: each named area as lines [c0, c1) x [r0, r1), added to the line
// names as "name-start" and "name-end". Returns the rows and columns the areas span. As in
// CSS, rows of unequal length or an area that is not a filled rectangle void the whole
// template.
std::pair<int, int> add_areas(const std::vector<std::string>& rows, ExplicitAxis& cols,
                              ExplicitAxis& rws) {
    struct Area {
        int r0, r1, c0, c1, cells;
    };
    std::map<std::string, Area> areas;
    int ncols = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string> cells;
        std::string cur;
        for (char ch : rows[r] + " ") {
            if (ch == ' ' || ch == '\t' || ch == '\n') {
                if (!cur.empty()) cells.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        if (r > 0 && static_cast<int>(cells.size()) != ncols) return {0, 0};
        ncols = static_cast<int>(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].find_first_not_of('.') == std::string::npos) continue;
            const int ri = static_cast<int>(r), ci = static_cast<int>(c);
            auto [it, fresh] = areas.try_emplace(cells[c], Area{ri, ri + 1, ci, ci + 1, 1});
            if (!fresh) {
                Area& a = it->second;
                a = {std::min(a.r0, ri), std::max(a.r1, ri + 1), std::min(a.c0, ci),
                     std::max(a.c1, ci + 1), a.cells + 1};
            }
        }
    }
    for (const auto& [name, a] : areas)
        if ((a.r1 - a.r0) * (a.c1 - a.c0) != a.cells) return {0, 0};
    const int nrows = static_cast<int>(rows.size());
    const auto grow = [](ExplicitAxis& ax, int n) {
        if (static_cast<int>(ax.names.size()) < n + 1) ax.names.resize(n + 1);
    };
    grow(cols, ncols);
    grow(rws, nrows);
    for (const auto& [name, a] : areas) {
        cols.names[a.c0].push_back(name + "-start");
        cols.names[a.c1].push_back(name + "-end");
        rws.names[a.r0].push_back(name + "-start");
        rws.names[a.r1].push_back(name + "-end");
    }
    return {nrows, ncols};
}

bool named(const Names& names, std::size_t line, const std::string& name) {
    return line < names.size() &&
           std::find(names[line].begin(), names[line].end(), name) != names[line].end();
}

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

std::optional<int> line_of(const GridLine& l, bool is_start, const Names& names, int e) {
    if (l.kind != GridLine::Kind::Line) return std::nullopt;
    if (l.name.empty()) {
        if (l.number == 0) return std::nullopt;
        return l.number > 0 ? l.number - 1 : e + 1 + l.number;
    }
    if (l.number == 0) {
        const std::string side = l.name + (is_start ? "-start" : "-end");
        if (!lines_named(names, side).empty()) return nth_named(names, side, 1, e);
        return nth_named(names, l.name, 1, e);
    }
    return nth_named(names, l.name, l.number, e);
}

int span_count(const GridLine& l) {
    return std::max(1, l.number);
}

// The line n lines of a name past `from` (before it when `back`).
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

// One axis of an item's placement in explicit-grid line indices; an auto position keeps
// only its span.
struct Placement {
    bool definite = false;
    int start = 0, end = 1;
    int span() const { return end - start; }
};

Placement resolve_placement(const GridPlacement& p, const Names& names, int e) {
    const std::optional<int> s = line_of(p.start, true, names, e);
    const std::optional<int> en = line_of(p.end, false, names, e);
    if (s && en) {
        int a = *s, b = *en;
        if (a == b) b = a + 1;
        if (a > b) std::swap(a, b);
        return {true, a, b};
    }
    if (s) {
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
    return {false, 0, n};
}

struct GridItem {
    NodeId id = 0;
    const Style* style = nullptr;
    Placement p[2];  // 0: columns, 1: rows (after placement: track indices)
    bool placed = false;
    // Outer contributions of the current sizing pass: min-content, max-content, minimum.
    opt contrib[3];
    float width = 0;  // the used border-box width, once the columns are sized
    Edges<float> margin;
    bool stretch[2] = {false, false};
};

// Cells taken, by major then minor line index.
class Occupancy {
  public:
    Occupancy(int minor_lo, int minor_hi, int major_lo)
        : lo_(minor_lo), width_(minor_hi - minor_lo), major_lo_(major_lo) {}
    bool free(int major, int major_span, int minor, int minor_span) const {
        for (int r = major; r < major + major_span; ++r) {
            const std::size_t ri = static_cast<std::size_t>(r - major_lo_);
            if (ri >= rows_.size()) break;
            for (int c = minor; c < minor + minor_span; ++c)
                if (rows_[ri][static_cast<std::size_t>(c - lo_)]) return false;
        }
        return true;
    }
    void take(int major, int major_span, int minor, int minor_span) {
        for (int r = major; r < major + major_span; ++r) {
            const std::size_t ri = static_cast<std::size_t>(r - major_lo_);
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
    return a0.start < b0.end && b0.start < a0.end && a1.start < b1.end && b1.start < a1.end;
}

// Auto-placement in the order given. `minor` is the axis the flow fills (0 for row flow).
// Returns each axis's lowest line index.
std::pair<int, int> auto_place(std::vector<GridItem>& items, int minor, bool dense,
                               int explicit_minor) {
    const int major = 1 - minor;
    // Items fixed on both axes, then those fixed on the major axis.
    for (GridItem& it : items) it.placed = it.p[0].definite && it.p[1].definite;
    std::map<int, int> row_cursor;
    for (GridItem& it : items) {
        if (it.placed || !it.p[major].definite || it.p[minor].definite) continue;
        const int span = it.p[minor].span();
        int c = dense ? 0 : row_cursor[it.p[major].start];
        for (;; ++c) {
            Placement cand{true, c, c + span};
            bool clash = false;
            for (const GridItem& o : items)
                if (o.placed && &o != &it && overlaps(o.p[major], o.p[minor], it.p[major], cand)) {
                    clash = true;
                    break;
                }
            if (!clash) break;
        }
        it.p[minor] = {true, c, c + span};
        it.placed = true;
        row_cursor[it.p[major].start] = c + span;
    }
    // The minor extent of the implicit grid.
    int lo = 0, hi = explicit_minor, major_lo = 0, widest = 1;
    for (const GridItem& it : items) {
        if (it.p[minor].definite) {
            lo = std::min(lo, it.p[minor].start);
            hi = std::max(hi, it.p[minor].end);
        } else {
            widest = std::max(widest, it.p[minor].span());
        }
        if (it.p[major].definite) major_lo = std::min(major_lo, it.p[major].start);
    }
    hi = std::max(hi, lo + widest);
    Occupancy occ(lo, hi, major_lo);
    for (const GridItem& it : items)
        if (it.placed)
            occ.take(it.p[major].start, it.p[major].span(), it.p[minor].start, it.p[minor].span());
    int cur_major = major_lo, cur_minor = lo;
    for (GridItem& it : items) {
        if (it.placed) continue;
        const int mspan = it.p[major].span();
        if (it.p[minor].definite) {
            const int start = it.p[minor].start, span = it.p[minor].span();
            if (dense) {
                cur_major = major_lo;
            } else if (start < cur_minor) {
                ++cur_major;
            }
            cur_minor = start;
            while (!occ.free(cur_major, mspan, start, span)) ++cur_major;
        } else {
            const int span = it.p[minor].span();
            if (dense) {
                cur_major = major_lo;
                cur_minor = lo;
            }
            for (;;) {
                while (cur_minor + span <= hi && !occ.free(cur_major, mspan, cur_minor, span))
                    ++cur_minor;
                if (cur_minor + span <= hi) break;
                ++cur_major;
                cur_minor = lo;
            }
            it.p[minor] = {true, cur_minor, cur_minor + span};
        }
        it.p[major] = {true, cur_major, cur_major + mspan};
        occ.take(cur_major, mspan, it.p[minor].start, it.p[minor].span());
        it.placed = true;
    }
    return minor == 0 ? std::pair<int, int>{lo, major_lo} : std::pair<int, int>{major_lo, lo};
}

// A track during sizing, with its sizing functions resolved against the percentage basis.
struct Track {
    TrackBreadth min, max;
    float base = 0, limit = 0;
    bool growable = false;  // infinitely growable
    bool collapsed = false;
    float planned = 0, incurred = 0;
    float pos = 0;
};

bool intrinsic_min(const Track& t) {
    return t.min.kind == Kind::Auto || t.min.kind == Kind::MinContent ||
           t.min.kind == Kind::MaxContent;
}
bool intrinsic_max(const Track& t) {
    return t.max.kind == Kind::Auto || t.max.kind == Kind::MinContent ||
           t.max.kind == Kind::MaxContent || t.max.kind == Kind::FitContent;
}
bool max_content_max(const Track& t) {
    return t.max.kind == Kind::Auto || t.max.kind == Kind::MaxContent ||
           t.max.kind == Kind::FitContent;
}
bool flexible(const Track& t) {
    return t.max.kind == Kind::Fr;
}

// The sizes a track starts the sizing algorithm with.
void reset(Track& t, opt basis) {
    t.base = fixed_breadth(t.min, basis).value_or(0.0f);
    t.limit = flexible(t) ? t.base : fixed_breadth(t.max, basis).value_or(INF);
    t.limit = std::max(t.limit, t.base);
    t.growable = false;
}

enum class Need : std::uint8_t { MinContent, MaxContent, Minimum };

// A span of tracks [start, end) with its item's index.
struct Span {
    std::size_t item;
    int start, end;
    bool crosses_flex;
};

// Where a step of the intrinsic sizing puts space.
enum class Step : std::uint8_t {
    IntrinsicMin,
    ContentMin,
    MaxContentMin,
    IntrinsicMax,
    MaxContentMax
};

// Fills `amount` into the tracks `which` equally, none past its room; returns what is left.
template <class Room>
float fill_equally(std::vector<Track>& tr, std::vector<int>& which, float amount, Room room) {
    std::sort(which.begin(), which.end(), [&](int a, int b) {
        return room(tr[a]) - tr[a].incurred < room(tr[b]) - tr[b].incurred;
    });
    std::size_t left = which.size();
    for (int i : which) {
        Track& t = tr[i];
        const float share = amount / static_cast<float>(left);
        const float r = std::max(0.0f, room(t) - t.incurred);
        const float take = std::min(share, r);
        t.incurred += take;
        amount -= take;
        --left;
    }
    return amount;
}

struct Sizer {
    std::vector<Track>& tr;
    float gap;
    AvailableSpace avail;  // of the grid's inner size on this axis

    float gaps_in(int a, int b) const {
        int n = 0;
        for (int i = a; i < b; ++i) n += tr[i].collapsed ? 0 : 1;
        return gap * static_cast<float>(std::max(0, n - 1));
    }
    float total() const {
        float s = 0;
        for (const Track& t : tr) s += t.base;
        return s + gaps_in(0, static_cast<int>(tr.size()));
    }
    bool constrained() const { return !avail.is_definite(); }

    template <class Contrib>
    void distribute(const std::vector<Span>& group, Step step, Contrib& contrib) {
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
            return for_limits && t.limit != INF ? t.limit : t.base;
        };
        const auto fit_arg = [](const Track& t) {
            return t.max.kind == Kind::FitContent ? t.max.value : INF;
        };
        for (Track& t : tr) t.planned = 0;
        std::vector<int> which, beyond;
        for (const Span& sp : group) {
            float need = 0;
            switch (step) {
                case Step::IntrinsicMin:
                    need = contrib(sp, constrained() ? Need::MinContent : Need::Minimum, true);
                    break;
                case Step::ContentMin:
                case Step::IntrinsicMax:
                    need = contrib(sp, Need::MinContent, false);
                    break;
                default:
                    need = contrib(sp, Need::MaxContent, false);
                    break;
            }
            float extra = need - gaps_in(sp.start, sp.end);
            which.clear();
            for (int i = sp.start; i < sp.end; ++i) {
                extra -= size_of(tr[i]);
                if (affected(tr[i]) && !tr[i].collapsed) which.push_back(i);
            }
            if (extra <= 0 || which.empty()) continue;
            for (int i : which) tr[i].incurred = 0;
            extra = fill_equally(tr, which, extra, [&](const Track& t) {
                if (!for_limits) return std::min(t.limit, fit_arg(t)) - t.base;
                if (t.limit != INF && !t.growable) return 0.0f;
                return fit_arg(t) - size_of(t);
            });
            if (extra > 0) {
                beyond.clear();
                for (int i : which) {
                    const Track& t = tr[i];
                    const bool ok = for_limits                    ? true
                                    : step == Step::MaxContentMin ? max_content_max(t)
                                                                  : intrinsic_max(t);
                    if (ok) beyond.push_back(i);
                }
                if (beyond.empty()) beyond = which;
                extra = fill_equally(tr, beyond, extra, [&](const Track& t) {
                    return t.max.kind == Kind::FitContent ? fit_arg(t) - size_of(t) : INF;
                });
                if (extra > 0) fill_equally(tr, beyond, extra, [](const Track&) { return INF; });
            }
            for (int i : which) tr[i].planned = std::max(tr[i].planned, tr[i].incurred);
        }
        for (Track& t : tr) {
            if (t.planned <= 0) continue;
            if (!for_limits) {
                t.base += t.planned;
            } else if (t.limit == INF) {
                t.limit = t.base + t.planned;
                if (step == Step::IntrinsicMax) t.growable = true;
            } else {
                t.limit += t.planned;
            }
        }
        if (!for_limits)
            for (Track& t : tr) t.limit = std::max(t.limit, t.base);
    }

    // The size of one fr over `which` tracks for `space`, leaving out flexible tracks whose
    // base size is larger than their share.
    float find_fr(int a, int b, float space) const {
        std::vector<bool> inflexible(tr.size(), false);
        for (;;) {
            float left = space, flex = 0;
            for (int i = a; i < b; ++i) {
                const Track& t = tr[i];
                if (flexible(t) && !inflexible[i]) {
                    flex += t.max.value;
                } else {
                    left -= t.base;
                }
            }
            const float fr = left / std::max(flex, 1.0f);
            bool again = false;
            for (int i = a; i < b; ++i) {
                const Track& t = tr[i];
                if (flexible(t) && !inflexible[i] && fr * t.max.value < t.base) {
                    inflexible[i] = true;
                    again = true;
                }
            }
            if (!again) return fr;
        }
    }

    template <class Contrib>
    void run(const std::vector<Span>& spans, Contrib& contrib, bool stretch_auto, opt min_size,
             opt max_size) {
        // Items in one non-flexible track.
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
            float b = 0;
            if (t.min.kind == Kind::MinContent) {
                b = contrib(sp, Need::MinContent, false);
            } else if (t.min.kind == Kind::MaxContent) {
                b = contrib(sp, Need::MaxContent, false);
            } else if (t.min.kind == Kind::Auto) {
                b = contrib(sp, constrained() ? Need::MinContent : Need::Minimum, true);
            }
            lo[sp.start] = std::max(lo[sp.start], b);
            if (t.max.kind == Kind::MinContent) {
                hi[sp.start] = std::max(hi[sp.start], contrib(sp, Need::MinContent, false));
            } else if (max_content_max(t)) {
                float v = contrib(sp, Need::MaxContent, false);
                if (t.max.kind == Kind::FitContent) v = std::min(v, t.max.value);
                hi[sp.start] = std::max(hi[sp.start], v);
            }
        }
        for (std::size_t i = 0; i < tr.size(); ++i) {
            Track& t = tr[i];
            t.base = std::max(t.base, lo[i]);
            if (hi[i] >= 0 && t.limit == INF) t.limit = hi[i];
            t.limit = std::max(t.limit, t.base);
        }
        // Items spanning several tracks, by span.
        std::vector<Span> group;
        for (int n = 2; n <= widest; ++n) {
            group.clear();
            for (const Span& sp : spans)
                if (!sp.crosses_flex && sp.end - sp.start == n) group.push_back(sp);
            if (group.empty()) continue;
            for (Step st : {Step::IntrinsicMin, Step::ContentMin, Step::MaxContentMin,
                            Step::IntrinsicMax, Step::MaxContentMax})
                distribute(group, st, contrib);
        }
        // Items crossing flexible tracks grow those tracks in proportion to their factors.
        for (Track& t : tr) t.planned = 0;
        for (const Span& sp : spans) {
            if (!sp.crosses_flex) continue;
            float extra = contrib(sp, constrained() ? Need::MinContent : Need::Minimum, true) -
                          gaps_in(sp.start, sp.end);
            float flex = 0;
            for (int i = sp.start; i < sp.end; ++i) {
                extra -= tr[i].base;
                if (flexible(tr[i]) && intrinsic_min(tr[i])) flex += tr[i].max.value;
            }
            if (extra <= 0 || flex <= 0) continue;
            for (int i = sp.start; i < sp.end; ++i)
                if (flexible(tr[i]) && intrinsic_min(tr[i]))
                    tr[i].planned = std::max(tr[i].planned, extra * tr[i].max.value / flex);
        }
        for (Track& t : tr) {
            t.base += t.planned;
            if (t.limit == INF) t.limit = t.base;
            t.limit = std::max(t.limit, t.base);
        }

        // Maximize: free space up to the growth limits.
        if (avail.kind == AvailableSpace::Kind::MaxContent) {
            for (Track& t : tr) t.base = t.limit;
        } else if (avail.is_definite()) {
            const float free = avail.value - total();
            if (free > 0) {
                std::vector<int> all;
                for (std::size_t i = 0; i < tr.size(); ++i) {
                    tr[i].incurred = 0;
                    if (!tr[i].collapsed) all.push_back(static_cast<int>(i));
                }
                fill_equally(tr, all, free, [](const Track& t) { return t.limit - t.base; });
                for (Track& t : tr) t.base += t.incurred;
            }
        }

        // Flexible tracks.
        bool any_flex = false;
        for (const Track& t : tr) any_flex = any_flex || flexible(t);
        if (any_flex && avail.kind != AvailableSpace::Kind::MinContent) {
            const int n = static_cast<int>(tr.size());
            const float gaps = gaps_in(0, n);
            float fr = 0;
            if (avail.is_definite()) {
                fr = find_fr(0, n, avail.value - gaps);
            } else {
                for (const Track& t : tr)
                    if (flexible(t))
                        fr = std::max(fr, t.max.value > 1 ? t.base / t.max.value : t.base);
                for (const Span& sp : spans)
                    if (sp.crosses_flex)
                        fr = std::max(fr, find_fr(sp.start, sp.end,
                                                  contrib(sp, Need::MaxContent, false) -
                                                      gaps_in(sp.start, sp.end)));
                float sum = gaps;
                for (const Track& t : tr)
                    sum += flexible(t) ? std::max(t.base, fr * t.max.value) : t.base;
                if (min_size && sum < *min_size) fr = find_fr(0, n, *min_size - gaps);
                if (max_size && sum > *max_size) fr = find_fr(0, n, *max_size - gaps);
            }
            for (Track& t : tr)
                if (flexible(t)) t.base = std::max(t.base, fr * t.max.value);
        }

        // auto tracks take what is left.
        if (stretch_auto && avail.is_definite()) {
            const float free = avail.value - total();
            int autos = 0;
            for (const Track& t : tr) autos += !t.collapsed && t.max.kind == Kind::Auto ? 1 : 0;
            if (free > 0 && autos > 0)
                for (Track& t : tr)
                    if (!t.collapsed && t.max.kind == Kind::Auto)
                        t.base += free / static_cast<float>(autos);
        }
    }
};

}  // namespace

Size<float> Engine::grid(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                         bool perform) {
    const Style& s = t.nodes[id].style;
    const Box b = resolve_box(s, known, parent);
    if (!perform && b.size.width && b.size.height) return {*b.size.width, *b.size.height};
    const std::vector<NodeId> kids = ordered_children(id, perform);
    const opt def_w = b.size.width ? opt(*b.size.width - b.padding_border.width) : std::nullopt;
    const opt def_h = b.size.height ? opt(*b.size.height - b.padding_border.height) : std::nullopt;
    const auto inner_limit = [&](opt v, float pb) {
        return v ? opt(std::max(0.0f, *v - pb)) : std::nullopt;
    };
    const opt max_w = inner_limit(b.max.width, b.padding_border.width),
              min_w = inner_limit(b.min.width, b.padding_border.width);
    const opt max_h = inner_limit(b.max.height, b.padding_border.height),
              min_h = inner_limit(b.min.height, b.padding_border.height);
    const bool row_flow =
        s.grid_auto_flow == GridAutoFlow::Row || s.grid_auto_flow == GridAutoFlow::RowDense;
    const bool dense =
        s.grid_auto_flow == GridAutoFlow::RowDense || s.grid_auto_flow == GridAutoFlow::ColumnDense;

    // The grid for a given inner width: explicit tracks, placement, implicit tracks.
    struct Grid {
        std::vector<Track> cols, rows;
        std::vector<GridItem> items;
        int lo[2] = {0, 0};
        ExplicitAxis ax[2];
    };
    const auto build = [&](opt inner_w, float col_gap, float row_gap) {
        Grid g;
        g.ax[0] = explicit_axis(s.grid_template_columns, inner_w, max_w, min_w, col_gap);
        g.ax[1] = explicit_axis(s.grid_template_rows, def_h, max_h, min_h, row_gap);
        const auto [area_rows, area_cols] = add_areas(s.grid_template_areas, g.ax[0], g.ax[1]);
        const int e[2] = {std::max(static_cast<int>(g.ax[0].tracks.size()), area_cols),
                          std::max(static_cast<int>(g.ax[1].tracks.size()), area_rows)};
        for (NodeId c : kids) {
            const Style& cs = t.nodes[c].style;
            if (cs.position == Position::Absolute) continue;
            GridItem it;
            it.id = c;
            it.style = &cs;
            it.p[0] = resolve_placement(cs.grid_column, g.ax[0].names, e[0]);
            it.p[1] = resolve_placement(cs.grid_row, g.ax[1].names, e[1]);
            g.items.push_back(it);
        }
        const auto [lo_c, lo_r] =
            auto_place(g.items, row_flow ? 0 : 1, dense, row_flow ? e[0] : e[1]);
        int lo[2] = {lo_c, lo_r}, hi[2] = {e[0], e[1]};
        for (const GridItem& it : g.items)
            for (int a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], it.p[a].start);
                hi[a] = std::max(hi[a], it.p[a].end);
            }
        for (int a = 0; a < 2; ++a) {
            g.lo[a] = lo[a];
            const std::vector<TrackSize>& autos = a == 0 ? s.grid_auto_columns : s.grid_auto_rows;
            const int na = static_cast<int>(autos.size());
            std::vector<Track>& out = a == 0 ? g.cols : g.rows;
            const opt basis = a == 0 ? inner_w : def_h;
            for (int k = lo[a]; k < hi[a]; ++k) {
                TrackSize ts{};
                if (k >= 0 && k < static_cast<int>(g.ax[a].tracks.size())) {
                    ts = g.ax[a].tracks[k];
                } else if (na > 0) {
                    const int off = k >= 0 ? k - static_cast<int>(g.ax[a].tracks.size()) : k;
                    ts = off >= 0 ? autos[off % na] : autos[na - 1 - ((-off - 1) % na)];
                    if (k >= 0 && k < e[a]) ts = autos[k % na];
                }
                Track tr;
                // A percentage against an indefinite size behaves as auto.
                const auto fix = [&](TrackBreadth br) {
                    if (br.kind == Kind::Percent && !basis) return TrackBreadth{};
                    if (br.kind == Kind::FitContent && br.percent) {
                        if (!basis) return TrackBreadth{Kind::MaxContent};
                        br.value *= *basis;
                        br.percent = false;
                    }
                    return br;
                };
                tr.min = fix(ts.min);
                tr.max = fix(ts.max);
                if (tr.min.kind == Kind::Fr) tr.min = TrackBreadth{};
                tr.collapsed =
                    k >= 0 && k < static_cast<int>(g.ax[a].auto_fit.size()) && g.ax[a].auto_fit[k];
                reset(tr, basis);
                out.push_back(tr);
            }
        }
        for (GridItem& it : g.items)
            for (int a = 0; a < 2; ++a) {
                it.p[a].start -= g.lo[a];
                it.p[a].end -= g.lo[a];
                std::vector<Track>& tr = a == 0 ? g.cols : g.rows;
                for (int k = it.p[a].start; k < it.p[a].end; ++k) tr[k].collapsed = false;
            }
        for (std::vector<Track>* tracks : {&g.cols, &g.rows})
            for (Track& tr : *tracks)
                if (tr.collapsed) {
                    tr.min = tr.max = {Kind::Points, 0};
                    reset(tr, std::nullopt);
                }
        return g;
    };

    const auto spans_of = [](const Grid& g, int a) {
        const std::vector<Track>& tr = a == 0 ? g.cols : g.rows;
        std::vector<Span> out;
        for (std::size_t i = 0; i < g.items.size(); ++i) {
            const Placement& p = g.items[i].p[a];
            bool fl = false;
            for (int k = p.start; k < p.end; ++k) fl = fl || flexible(tr[k]);
            out.push_back({i, p.start, p.end, fl});
        }
        return out;
    };

    // Outer contributions of an item on an axis; rows see the item at its used width.
    const auto make_contrib = [&](Grid& g, int a) {
        for (GridItem& it : g.items) it.contrib[0] = it.contrib[1] = it.contrib[2] = std::nullopt;
        return [this, &g, a](const Span& sp, Need need, bool /*minimum*/) -> float {
            GridItem& it = g.items[sp.item];
            const int k = static_cast<int>(need);
            if (it.contrib[k]) return *it.contrib[k];
            const Style& cs = *it.style;
            const std::vector<Track>& tr = a == 0 ? g.cols : g.rows;
            const opt area_w = a == 1 ? opt(it.width) : std::nullopt;
            const Size<opt> cb{a == 1 ? area_w : std::nullopt, std::nullopt};
            const Edges<float> m = resolve_edges(cs.margin, area_w);
            const float margins = a == 0 ? m.left + m.right : m.top + m.bottom;
            const Box ib = resolve_box(cs, {}, cb);
            const opt min_style = a == 0 ? ib.min.width : ib.min.height;
            const opt max_style = a == 0 ? ib.max.width : ib.max.height;
            const float pb = a == 0 ? ib.padding_border.width : ib.padding_border.height;
            const auto content = [&](AvailableSpace::Kind kind, Raw raw) {
                const Size<opt> kn{a == 1 ? opt(it.width) : std::nullopt, std::nullopt};
                const Size<AvailableSpace> av{
                    a == 1 ? AvailableSpace::definite(it.width) : AvailableSpace{kind, 0},
                    AvailableSpace{kind, 0}};
                const Size<float> r = compute(it.id, kn, cb, av, false, raw);
                return a == 0 ? r.width : r.height;
            };
            float v = 0;
            if (need != Need::Minimum) {
                const opt fixed = a == 0 ? ib.size.width : ib.size.height;
                v = fixed ? *fixed
                          : content(need == Need::MinContent ? AvailableSpace::Kind::MinContent
                                                             : AvailableSpace::Kind::MaxContent,
                                    Raw::None);
            } else if ((a == 0 ? cs.min_size.width : cs.min_size.height).unit != Unit::Auto) {
                v = std::max(min_style.value_or(0.0f), pb);
            } else {
                // The automatic minimum: content-based where the item is no scroll container
                // and spans an auto minimum (and no flexible track when it spans several).
                bool auto_min = false, flex = false, all_fixed = true;
                float fixed_sum = 0;
                for (int i = sp.start; i < sp.end; ++i) {
                    auto_min = auto_min || tr[i].min.kind == Kind::Auto;
                    flex = flex || flexible(tr[i]);
                    const bool fx = tr[i].max.kind == Kind::Points;
                    all_fixed = all_fixed && fx;
                    if (fx) fixed_sum += tr[i].max.value;
                }
                if (scroll_container(cs) || !auto_min || (flex && sp.end - sp.start > 1)) {
                    v = pb;
                } else {
                    v = content(AvailableSpace::Kind::MinContent,
                                a == 0 ? Raw::Width : Raw::Height);
                    if (opt sz = a == 0 ? ib.size.width : ib.size.height) v = std::min(v, *sz);
                    if (max_style) v = std::min(v, *max_style);
                    if (all_fixed) v = std::min(v, fixed_sum - margins);
                    v = std::max(v, pb);
                }
            }
            it.contrib[k] = v + margins;
            return *it.contrib[k];
        };
    };

    const AlignContent jc = s.justify_content, ac = s.align_content;
    const bool stretch_cols = jc == AlignContent::Normal || jc == AlignContent::Stretch;
    const bool stretch_rows = ac == AlignContent::Normal || ac == AlignContent::Stretch;

    const auto size_axis = [&](Grid& gr, int a, AvailableSpace av, float gap) {
        auto contrib = make_contrib(gr, a);
        Sizer sz{a == 0 ? gr.cols : gr.rows, gap, av};
        sz.run(spans_of(gr, a), contrib, a == 0 ? stretch_cols : stretch_rows,
               a == 0 ? min_w : min_h, a == 0 ? max_w : max_h);
        return sz.total();
    };
    // Columns: at the given width, or fitted between the grid's min- and max-content widths.
    const auto size_cols = [&](Grid& gr, AvailableSpace av, float gap) {
        return size_axis(gr, 0, av, gap);
    };
    float inner_w = 0;
    if (def_w) {
        inner_w = *def_w;
    } else {
        const AvailableSpace aw = avail.width;
        const auto intrinsic = [&](AvailableSpace::Kind kind) {
            Grid g = build(std::nullopt, 0.0f, resolve0(s.gap.height, def_h));
            return size_cols(g, AvailableSpace{kind, 0}, resolve0(s.gap.width, std::nullopt));
        };
        float w = 0;
        if (aw.kind == AvailableSpace::Kind::MinContent) {
            w = intrinsic(AvailableSpace::Kind::MinContent);
        } else {
            w = intrinsic(AvailableSpace::Kind::MaxContent);
            if (aw.is_definite() && w > aw.value - b.padding_border.width)
                w = std::max(aw.value - b.padding_border.width,
                             intrinsic(AvailableSpace::Kind::MinContent));
        }
        inner_w = std::max(0.0f, clampf(w, min_w, max_w));
    }
    const float col_gap = resolve0(s.gap.width, inner_w);
    const float row_gap = resolve0(s.gap.height, def_h);
    Grid g = build(inner_w, col_gap, row_gap);
    size_cols(g, AvailableSpace::definite(inner_w), col_gap);

    // Each item's width in its area: stretched, fixed, or fitted to the area.
    const auto area = [&](const std::vector<Track>& tr, const Placement& p, float gap) {
        float v = 0;
        int n = 0;
        for (int k = p.start; k < p.end; ++k) {
            v += tr[k].base;
            n += tr[k].collapsed ? 0 : 1;
        }
        return v + gap * static_cast<float>(std::max(0, n - 1));
    };
    for (GridItem& it : g.items) {
        const Style& cs = *it.style;
        const float aw = area(g.cols, it.p[0], col_gap);
        const Size<opt> cb{aw, std::nullopt};
        it.margin = resolve_edges(cs.margin, aw);
        const Box ib = resolve_box(cs, {}, cb);
        bool st = false;
        self_fraction(cs.justify_self, s.justify_items, false, st);
        it.stretch[0] = st && cs.size.width.unit == Unit::Auto &&
                        cs.margin.left.unit != Unit::Auto && cs.margin.right.unit != Unit::Auto;
        const float room = aw - it.margin.left - it.margin.right;
        if (ib.size.width) {
            it.width = *ib.size.width;
        } else if (it.stretch[0]) {
            it.width = std::max(clampf(room, ib.min.width, ib.max.width), ib.padding_border.width);
        } else {
            it.width = compute(it.id, {}, cb,
                               {AvailableSpace::definite(std::max(0.0f, room)),
                                AvailableSpace::max_content()},
                               false)
                           .width;
        }
    }

    // Rows: at the definite height, or at their max-content size, then clamped.
    const auto size_rows = [&](AvailableSpace av) {
        for (Track& tr : g.rows) reset(tr, def_h);
        return size_axis(g, 1, av, row_gap);
    };
    float inner_h = 0;
    if (def_h) {
        inner_h = *def_h;
        size_rows(AvailableSpace::definite(inner_h));
    } else {
        const float content = size_rows(AvailableSpace::max_content());
        inner_h = std::max(0.0f, clampf(content, min_h, max_h));
        if (inner_h != content) size_rows(AvailableSpace::definite(inner_h));
    }
    const Size<float> result{inner_w + b.padding_border.width, inner_h + b.padding_border.height};
    if (!perform) return result;

    // Track positions under justify-content and align-content.
    const auto position = [](std::vector<Track>& tr, float inner, float gap, AlignContent mode) {
        float used = 0;
        int n = 0;
        for (const Track& t : tr) {
            used += t.base;
            n += t.collapsed ? 0 : 1;
        }
        used += gap * static_cast<float>(std::max(0, n - 1));
        if (mode == AlignContent::Normal || mode == AlignContent::Stretch ||
            mode == AlignContent::FlexStart)
            mode = AlignContent::Start;
        if (mode == AlignContent::FlexEnd) mode = AlignContent::End;
        const Spread sp = spread(mode, inner - used, static_cast<float>(std::max(n, 1)));
        float pos = sp.start;
        bool first = true;
        for (Track& t : tr) {
            if (t.collapsed) {
                t.pos = pos;
                continue;
            }
            if (!first) pos += gap + sp.between;
            first = false;
            t.pos = pos;
            pos += t.base;
        }
    };
    position(g.cols, inner_w, col_gap, jc);
    position(g.rows, inner_h, row_gap, ac);
    const auto span_rect = [](const std::vector<Track>& tr, int a, int e) {
        return std::pair<float, float>{tr[a].pos, tr[e - 1].pos + tr[e - 1].base - tr[a].pos};
    };

    const float origin_x = b.padding.left + b.border.left, origin_y = b.padding.top + b.border.top;
    std::size_t first_item = g.items.size();
    for (std::size_t i = 0; i < g.items.size(); ++i) {
        GridItem& it = g.items[i];
        const Style& cs = *it.style;
        const auto [ax, aw] = span_rect(g.cols, it.p[0].start, it.p[0].end);
        const auto [ay, ah] = span_rect(g.rows, it.p[1].start, it.p[1].end);
        const Size<opt> cb{aw, ah};
        const Edges<float> m = resolve_edges(cs.margin, aw);
        const Box ib = resolve_box(cs, {it.width, std::nullopt}, cb);
        const bool ratio = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
        bool st_y = false, st_x = false;
        const float fx = self_fraction(cs.justify_self, s.justify_items, false, st_x);
        const float fy = self_fraction(cs.align_self, s.align_items, ratio, st_y);
        st_y = st_y && cs.size.height.unit == Unit::Auto && cs.margin.top.unit != Unit::Auto &&
               cs.margin.bottom.unit != Unit::Auto;
        const AlignItems ay_kw =
            cs.align_self == AlignItems::Normal ? s.align_items : cs.align_self;
        const AlignItems ax_kw =
            cs.justify_self == AlignItems::Normal ? s.justify_items : cs.justify_self;
        float h = 0;
        const Box fixed_h = resolve_box(cs, {}, cb);
        if (fixed_h.size.height) {
            h = *fixed_h.size.height;
        } else if (ib.size.height && !(st_y && ay_kw == AlignItems::Stretch)) {
            h = *ib.size.height;  // from the aspect ratio
        } else if (st_y) {
            h = std::max(clampf(ah - m.top - m.bottom, ib.min.height, ib.max.height),
                         ib.padding_border.height);
        } else {
            h = compute(it.id, {it.width, std::nullopt}, cb,
                        {AvailableSpace::definite(it.width),
                         AvailableSpace::definite(std::max(0.0f, ah - m.top - m.bottom))},
                        false)
                    .height;
        }
        // A stretched height gives an aspect ratio's width unless the width is stretched too.
        if (ratio && st_y && ay_kw == AlignItems::Stretch && cs.size.width.unit == Unit::Auto &&
            ax_kw != AlignItems::Stretch)
            it.width = std::max(clampf(h * *cs.aspect_ratio, ib.min.width, ib.max.width),
                                ib.padding_border.width);
        const auto place = [](float start, float size, float room, float ms, float me, Dimension ds,
                              Dimension de, float frac) {
            const float free = room - size - ms - me;
            const bool as = ds.unit == Unit::Auto, ae = de.unit == Unit::Auto;
            if ((as || ae) && free > 0)
                return start + ms + (as && ae ? free / 2 : as ? free : 0.0f);
            return start + ms + (as || ae ? 0.0f : frac * free);
        };
        float x = origin_x +
                  place(ax, it.width, aw, m.left, m.right, cs.margin.left, cs.margin.right, fx);
        float y = origin_y + place(ay, h, ah, m.top, m.bottom, cs.margin.top, cs.margin.bottom, fy);
        const auto [dx, dy] = relative_offset(cs, cb);
        x += dx;
        y += dy;
        const Size<float> got =
            compute(it.id, {it.width, h}, cb,
                    {AvailableSpace::definite(it.width), AvailableSpace::definite(h)}, true);
        t.nodes[it.id].unrounded = {x, y, got.width, got.height};
        if (first_item == g.items.size() ||
            std::pair(it.p[1].start, it.p[0].start) <
                std::pair(g.items[first_item].p[1].start, g.items[first_item].p[0].start))
            first_item = i;
    }
    Node& self = t.nodes[id];
    self.baseline_child = first_item < g.items.size() ? g.items[first_item].id : NO_PARENT;

    // Absolutely positioned children: the containing block is the area between their lines,
    // an auto line (or one outside the grid) being the padding edge.
    const Size<float> pad_box{result.width - b.border.left - b.border.right,
                              result.height - b.border.top - b.border.bottom};
    for (NodeId c : kids) {
        const Style& cs = t.nodes[c].style;
        if (cs.position != Position::Absolute) continue;
        float lo[2], hi[2];
        for (int a = 0; a < 2; ++a) {
            const GridPlacement& gp = a == 0 ? cs.grid_column : cs.grid_row;
            const std::vector<Track>& tr = a == 0 ? g.cols : g.rows;
            const int e = static_cast<int>(g.ax[a].tracks.size());
            const int n = static_cast<int>(tr.size());
            const float border = a == 0 ? b.border.left : b.border.top;
            const float origin = a == 0 ? origin_x : origin_y;
            lo[a] = border;
            hi[a] = border + (a == 0 ? pad_box.width : pad_box.height);
            std::optional<int> s0 = line_of(gp.start, true, g.ax[a].names, e);
            std::optional<int> s1 = line_of(gp.end, false, g.ax[a].names, e);
            if (s0 && !s1 && gp.end.kind == GridLine::Kind::Span)
                s1 = span_to(g.ax[a].names, gp.end, *s0, false, e);
            if (s1 && !s0 && gp.start.kind == GridLine::Kind::Span)
                s0 = span_to(g.ax[a].names, gp.start, *s1, true, e);
            const auto line_pos = [&](int line) -> std::optional<float> {
                const int k = line - g.lo[a];
                if (k < 0 || k > n || n == 0) return std::nullopt;
                return origin + (k < n ? tr[k].pos : tr[n - 1].pos + tr[n - 1].base);
            };
            if (s0)
                if (auto p = line_pos(*s0)) lo[a] = *p;
            if (s1)
                if (auto p = line_pos(*s1)) hi[a] = *p;
        }
        const Size<float> cbs{std::max(0.0f, hi[0] - lo[0]), std::max(0.0f, hi[1] - lo[1])};
        bool st = false;
        const bool ratio = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
        const float fx = self_fraction(cs.justify_self, s.justify_items, false, st);
        const float fy = self_fraction(cs.align_self, s.align_items, ratio, st);
        place_absolute(c, lo[0], lo[1], cbs, {lo[0], lo[1], cbs.width, cbs.height, fx, fy});
    }
    return result;
}

}  // namespace platform::flex::detail
