#pragma once
// A CSS layout engine over a slot map of nodes: flexbox (Flexible Box Layout Level 1), grid
// (Grid Layout Level 2 without subgrid) and block flow as far as a flex or grid item needs it.
// Sizes are border-box sizes; percentages are fractions (0.5 is 50%).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform_record/result.hpp"

namespace platform::flex {

// Node ids are slot indices: they stay small, far below the ids that count down from the
// largest 64-bit value.
using NodeId = std::uint64_t;

// Content is only meaningful for flex-basis: the item's max-content size.
enum class Unit : std::uint8_t { Auto, Points, Percent, Content };

struct Dimension {
    Unit unit = Unit::Auto;
    float value = 0.0f;

    static constexpr Dimension automatic() { return {}; }
    static constexpr Dimension points(float v) { return {Unit::Points, v}; }
    // A fraction of the reference size: 0.5 is 50%.
    static constexpr Dimension percent(float fraction) { return {Unit::Percent, fraction}; }
    static constexpr Dimension content() { return {Unit::Content, 0.0f}; }
    bool operator==(const Dimension&) const = default;
};

template <class T>
struct Size {
    T width{};
    T height{};
    bool operator==(const Size&) const = default;
};

template <class T>
struct Edges {
    T left{};
    T right{};
    T top{};
    T bottom{};
    static constexpr Edges all(T v) { return {v, v, v, v}; }
    bool operator==(const Edges&) const = default;
};

enum class Display : std::uint8_t { Flex, Grid, Block, None };
enum class Position : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
// Hidden and Scroll make a scroll container, whose automatic minimum size is 0.
enum class Overflow : std::uint8_t { Visible, Clip, Hidden, Scroll };
// align-/justify-items and -self; Normal on -self means the parent's -items, and as -items it
// stretches (a grid item with an aspect ratio starts instead). Baseline aligns first
// baselines in flex rows; elsewhere it is laid out as start.
enum class AlignItems : std::uint8_t {
    Normal,
    Start,
    End,
    FlexStart,
    FlexEnd,
    Center,
    Baseline,
    Stretch
};
// align-content and justify-content; Normal is stretch for align-content and flex-start for
// justify-content (where Stretch also means flex-start).
enum class AlignContent : std::uint8_t {
    Normal,
    Start,
    End,
    FlexStart,
    FlexEnd,
    Center,
    Stretch,
    SpaceBetween,
    SpaceAround,
    SpaceEvenly
};

// One sizing function of a grid track.
struct TrackBreadth {
    // Fr only as a maximum; FitContent holds its limit in `value` (points or, with
    // `percent`, a fraction).
    enum class Kind : std::uint8_t { Points, Percent, Fr, Auto, MinContent, MaxContent, FitContent };
    Kind kind = Kind::Auto;
    float value = 0.0f;
    bool percent = false;
    bool operator==(const TrackBreadth&) const = default;
};

// minmax(min, max); a single breadth is minmax(b, b) except `fr` (minmax(auto, fr)) and
// fit-content() (minmax(auto, fit-content())).
struct TrackSize {
    TrackBreadth min{};
    TrackBreadth max{};

    static constexpr TrackSize points(float v) {
        return {{TrackBreadth::Kind::Points, v}, {TrackBreadth::Kind::Points, v}};
    }
    static constexpr TrackSize percent(float f) {
        return {{TrackBreadth::Kind::Percent, f}, {TrackBreadth::Kind::Percent, f}};
    }
    static constexpr TrackSize fr(float f) { return {{}, {TrackBreadth::Kind::Fr, f}}; }
    static constexpr TrackSize automatic() { return {}; }
    static constexpr TrackSize min_content() {
        return {{TrackBreadth::Kind::MinContent}, {TrackBreadth::Kind::MinContent}};
    }
    static constexpr TrackSize max_content() {
        return {{TrackBreadth::Kind::MaxContent}, {TrackBreadth::Kind::MaxContent}};
    }
    static constexpr TrackSize fit_content(Dimension limit) {
        return {{}, {TrackBreadth::Kind::FitContent, limit.value, limit.unit == Unit::Percent}};
    }
    static constexpr TrackSize minmax(TrackBreadth lo, TrackBreadth hi) { return {lo, hi}; }
    bool operator==(const TrackSize&) const = default;
};

// A group of tracks in grid-template-rows/-columns: `count` copies of `tracks` (a plain
// track is a group of one), or repeat(auto-fill | auto-fit, ...). In each copy names[i] are
// the line names before tracks[i] and names[tracks.size()] those after its last track. The
// names after a group and those before the next one name the same line; names after the
// last track of the list go in a final group without tracks.
struct TrackGroup {
    enum class Repeat : std::uint8_t { Count, AutoFill, AutoFit };
    Repeat repeat = Repeat::Count;
    std::uint16_t count = 1;
    std::vector<TrackSize> tracks;
    std::vector<std::vector<std::string>> names;
    bool operator==(const TrackGroup&) const = default;
};

// One edge of a grid placement: auto, a line (a number, a name, or the nth line of a name;
// negative numbers count from the end of the explicit grid) or a span.
struct GridLine {
    enum class Kind : std::uint8_t { Auto, Line, Span };
    Kind kind = Kind::Auto;
    std::int32_t number = 0;  // 0 with a name: the first line of that name
    std::string name;

    static GridLine automatic() { return {}; }
    static GridLine line(std::int32_t n, std::string name = {}) {
        return {Kind::Line, n, std::move(name)};
    }
    static GridLine span(std::int32_t n, std::string name = {}) {
        return {Kind::Span, n, std::move(name)};
    }
    bool operator==(const GridLine&) const = default;
};

struct GridPlacement {
    GridLine start{};
    GridLine end{};
    bool operator==(const GridPlacement&) const = default;
};

enum class GridAutoFlow : std::uint8_t { Row, Column, RowDense, ColumnDense };

struct Style {
    Display display = Display::Flex;
    Position position = Position::Relative;
    Edges<Dimension> inset{};
    Size<Dimension> size{};
    Size<Dimension> min_size{};
    Size<Dimension> max_size{};
    Edges<Dimension> margin = Edges<Dimension>::all(Dimension::points(0));
    Edges<Dimension> padding = Edges<Dimension>::all(Dimension::points(0));
    Edges<Dimension> border = Edges<Dimension>::all(Dimension::points(0));
    // width: the gap between columns (column-gap), height: between rows (row-gap).
    Size<Dimension> gap{Dimension::points(0), Dimension::points(0)};
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Dimension flex_basis{};
    AlignItems align_items = AlignItems::Normal;
    AlignItems align_self = AlignItems::Normal;
    AlignContent align_content = AlignContent::Normal;
    AlignContent justify_content = AlignContent::Normal;
    std::optional<float> aspect_ratio;  // width / height
    // Flex and grid items are laid out in this order, then in tree order.
    std::int32_t order = 0;
    Size<Overflow> overflow{};  // width: overflow-x, height: overflow-y

    // Grid container.
    std::vector<TrackGroup> grid_template_rows;
    std::vector<TrackGroup> grid_template_columns;
    // grid-template-areas, one string a row: names separated by blanks, "." an empty cell.
    std::vector<std::string> grid_template_areas;
    std::vector<TrackSize> grid_auto_rows;     // empty: auto
    std::vector<TrackSize> grid_auto_columns;  // empty: auto
    GridAutoFlow grid_auto_flow = GridAutoFlow::Row;
    AlignItems justify_items = AlignItems::Normal;
    // Grid item.
    GridPlacement grid_row{};
    GridPlacement grid_column{};
    AlignItems justify_self = AlignItems::Normal;

    bool operator==(const Style&) const = default;
};

// The space offered on one axis: a definite amount, or a min-/max-content constraint.
struct AvailableSpace {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0.0f;

    static constexpr AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static constexpr AvailableSpace min_content() { return {Kind::MinContent, 0.0f}; }
    static constexpr AvailableSpace max_content() { return {Kind::MaxContent, 0.0f}; }
    bool is_definite() const { return kind == Kind::Definite; }
    bool operator==(const AvailableSpace&) const = default;
};

// A node's box relative to its parent's border box.
struct Layout {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const Layout&) const = default;
};

struct Error {
    enum class Kind : std::uint8_t { InvalidNode, ChildIndexOutOfBounds };
    Kind kind;
    std::string message;  // Spanish description
};

// What a measure callable may return instead of a plain size: the content size and, for
// text, the first baseline measured from the content's top.
struct Measured {
    Size<float> size{};
    std::optional<float> baseline;
};

// What a content-sized leaf is asked: the dimensions already known and the space available.
struct MeasureInput {
    Size<std::optional<float>> known;
    Size<AvailableSpace> available;
    NodeId node;
    void* context;  // the node's context; this engine keeps none
    const Style* style;
};

// A non-owning reference to the caller's measure callable, which returns Size<float> or
// Measured; it must outlive the computation.
class MeasureFn {
  public:
    template <class F>
    MeasureFn(F& f)  // NOLINT: implicit on purpose, like a function reference
        : obj_(&f), call_([](void* o, const MeasureInput& in) -> Measured {
              if constexpr (std::is_same_v<decltype((*static_cast<F*>(o))(in)), Measured>) {
                  return (*static_cast<F*>(o))(in);
              } else {
                  return Measured{(*static_cast<F*>(o))(in), std::nullopt};
              }
          }) {}
    Measured operator()(const MeasureInput& in) const { return call_(obj_, in); }

  private:
    void* obj_;
    Measured (*call_)(void*, const MeasureInput&);
};

template <class T>
using Result = platform::record::Result<T, Error>;

class Tree {
  public:
    Tree();
    explicit Tree(std::size_t capacity);
    Tree(Tree&&) noexcept;
    Tree& operator=(Tree&&) noexcept;
    ~Tree();

    Result<NodeId> new_leaf(const Style& style);
    Result<NodeId> new_with_children(const Style& style, std::span<const NodeId> children);
    // Removes every node; storage keeps its capacity.
    void clear();

    std::size_t len() const;
    std::size_t capacity() const;
    bool contains(NodeId id) const;

    const Style& style(NodeId id) const;
    // Replaces the style in place and marks the node and its ancestors dirty.
    Result<void> set_style(NodeId id, const Style& style);
    Result<void> mark_dirty(NodeId id);
    bool dirty(NodeId id) const;

    std::size_t child_count(NodeId id) const;
    Result<NodeId> child_at_index(NodeId id, std::size_t index) const;
    std::optional<NodeId> parent(NodeId id) const;

    // Lays out the tree from root within the available space; leaves without children ask
    // measure (when given) for their content size. Results stay cached until dirty.
    Result<void> compute_layout(NodeId root, Size<AvailableSpace> available,
                                const MeasureFn* measure = nullptr);

    // Pixel rounding: on by default; rounds absolute edges after each computation.
    bool rounding() const;
    void set_rounding(bool on);
    void round_layout(NodeId root);

    // The rounded layout when rounding is on, otherwise the unrounded one.
    const Layout& layout(NodeId id) const;
    const Layout& unrounded_layout(NodeId id) const;

    struct Impl;

  private:
    Impl* impl_;
};

}  // namespace platform::flex
