#pragma once
// The grid layout algorithm's state shared by its steps: the explicit grid, the items with
// their placement, the tracks during sizing, and the steps in the order the container runs
// them.
#include <string>
#include <utility>
#include <vector>

#include "engine.hpp"

namespace platform::flex::detail {

using Kind = TrackBreadth::Kind;
using Names = std::vector<std::vector<std::string>>;

// A breadth that needs no content: points, or a percentage of a definite basis.
opt fixed_breadth(const TrackBreadth& b, opt basis);

// The explicit tracks of one axis with the names of their lines (one more than tracks)
// (grid_template.cpp).
struct ExplicitAxis {
    std::vector<TrackSize> tracks;
    Names names;
    std::vector<bool> auto_fit;
};

// The tracks of grid-template-rows/-columns with auto repetitions counted for the space.
ExplicitAxis explicit_axis(const std::vector<TrackGroup>& groups, opt size, opt max_size,
                           opt min_size, float gap);
// grid-template-areas: each named area as lines [c0, c1) x [r0, r1), added to the line
// names as "name-start" and "name-end". Returns the rows and columns the areas span. As in
// CSS, rows of unequal length or an area that is not a filled rectangle void the whole
// template.
std::pair<int, int> add_areas(const std::vector<std::string>& rows, ExplicitAxis& cols,
                              ExplicitAxis& rws);

// One axis of an item's placement in explicit-grid line indices; an auto position keeps
// only its span (grid_placement.cpp).
struct Placement {
    bool definite = false;
    int start = 0, end = 1;
    int span() const { return end - start; }
};

// The line index of a grid line, or none when it is auto; `e` is the explicit grid's size.
std::optional<int> line_of(const GridLine& l, bool is_start, const Names& names, int e);
// The line n lines of a name past `from` (before it when `back`).
int span_to(const Names& names, const GridLine& l, int from, bool back, int e);
Placement resolve_placement(const GridPlacement& p, const Names& names, int e);

struct GridItem {
    NodeId id = 0;
    const Style* style = nullptr;
    Placement placement[2];  // 0: columns, 1: rows (after placement: track indices)
    bool placed = false;
    // Outer contributions of the current sizing pass: min-content, max-content, minimum.
    opt contribution[3];
    float width = 0;  // the used border-box width, once the columns are sized
};

// Auto-placement in the order given. `minor` is the axis the flow fills (0 for row flow).
// Returns each axis's lowest line index.
std::pair<int, int> auto_place(std::vector<GridItem>& items, int minor, bool dense,
                               int explicit_minor);

// A track during sizing, with its sizing functions resolved against the percentage basis.
struct Track {
    TrackBreadth min, max;
    float base_size = 0, growth_limit = 0;
    bool infinitely_growable = false;
    bool collapsed = false;
    float planned_increase = 0, item_incurred_increase = 0;
    float position = 0;
};

inline bool intrinsic_min(const Track& t) {
    return t.min.kind == Kind::Auto || t.min.kind == Kind::MinContent ||
           t.min.kind == Kind::MaxContent;
}
inline bool intrinsic_max(const Track& t) {
    return t.max.kind == Kind::Auto || t.max.kind == Kind::MinContent ||
           t.max.kind == Kind::MaxContent || t.max.kind == Kind::FitContent;
}
inline bool max_content_max(const Track& t) {
    return t.max.kind == Kind::Auto || t.max.kind == Kind::MaxContent ||
           t.max.kind == Kind::FitContent;
}
inline bool flexible(const Track& t) {
    return t.max.kind == Kind::Fr;
}

// The sizes a track starts the sizing algorithm with.
void reset(Track& t, opt basis);

// A grid container as its steps see it.
struct GridContainer {
    const Style& style;
    Box box{};
    std::vector<NodeId> children;
    // The definite inner size, and the inner min and max sizes.
    opt definite_width{}, definite_height{};
    opt min_width{}, max_width{}, min_height{}, max_height{};
    bool row_flow = true, dense = false;
};

// The grid for a given inner width: explicit tracks, placement, implicit tracks.
struct Grid {
    std::vector<Track> cols, rows;
    std::vector<GridItem> items;
    // Per axis: the line index, in explicit-grid terms, where the first track starts.
    int first_line[2] = {0, 0};
    ExplicitAxis explicit_axes[2];

    std::vector<Track>& tracks(int axis) { return axis == 0 ? cols : rows; }
    const std::vector<Track>& tracks(int axis) const { return axis == 0 ? cols : rows; }
};

// Builds the grid, its items placed and its tracks ready for sizing (grid_placement.cpp).
Grid build_grid(Engine& e, const GridContainer& gc, opt inner_width, float col_gap, float row_gap);

enum class Need : std::uint8_t { MinContent, MaxContent, Minimum };

// A span of tracks [start, end) with its item's index.
struct Span {
    std::size_t item;
    int start, end;
    bool crosses_flex;
};

// The outer contributions of the items on one axis, each measured once per sizing pass;
// rows see an item at its used width (grid_contributions.cpp).
struct ItemContributions {
    Engine& e;
    Grid& g;
    int axis;
    ItemContributions(Engine& engine, Grid& grid, int a);
    float operator()(const Span& sp, Need need);
};

// The track sizing algorithm on one axis; returns the tracks' total size with their gaps
// (grid_track_sizing.cpp).
float size_tracks(Engine& e, const GridContainer& gc, Grid& g, int axis, AvailableSpace avail,
                  float gap);

// Alignment in the grid (grid_alignment.cpp): the size of an item's area, each item's width
// in its area, the tracks' positions under justify-content or align-content, and each
// item's height and place in its area.
float area_size(const std::vector<Track>& tr, const Placement& p, float gap);
void item_widths(Engine& e, const GridContainer& gc, Grid& g, float col_gap);
void position_tracks(std::vector<Track>& tr, float inner, float gap, AlignContent mode);
void place_grid_items(Engine& e, const GridContainer& gc, Grid& g);

// The first item in grid order, whose baseline is the container's (baselines.cpp).
NodeId grid_baseline_child(const Grid& g);

// Absolutely positioned children between their grid lines (absolute.cpp).
void place_grid_absolute_children(Engine& e, const GridContainer& gc, const Grid& g,
                                  Size<float> border_box);

}  // namespace platform::flex::detail
