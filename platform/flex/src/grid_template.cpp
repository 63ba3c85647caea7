// The explicit grid: the template's tracks with auto repetitions counted for the space, and
// the line names template areas add.
#include <cmath>
#include <map>

#include "grid_layout.hpp"

namespace platform::flex::detail {

// More repetitions than any screen holds; keeps a tiny track from exhausting memory.
constexpr int MAX_REPEAT = 10000;

opt fixed_breadth(const TrackBreadth& b, opt basis) {
    if (b.kind == Kind::Points) return b.value;
    if (b.kind == Kind::Percent && basis) return b.value * *basis;
    return std::nullopt;
}

namespace {

// The size one track claims when counting auto repetitions: its fixed maximum, else its
// fixed minimum.
float repeat_breadth(const TrackSize& t, opt basis) {
    if (opt v = fixed_breadth(t.max, basis)) return *v;
    if (opt v = fixed_breadth(t.min, basis)) return *v;
    if (t.max.kind == Kind::FitContent && !t.max.percent) return t.max.value;
    return 0.0f;
}

}  // namespace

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

}  // namespace platform::flex::detail
