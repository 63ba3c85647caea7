#pragma once
// The toolkit's layout tree over the flexbox and grid engine, and the flat table of absolute
// rectangles that painting, hit testing and the runtime read by node id.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform_flex/flex.hpp"
#include "platform_record/result.hpp"

namespace orvane_layout {

using NodeId = platform::flex::NodeId;
using Style = platform::flex::Style;
using MeasureInput = platform::flex::MeasureInput;

// x and y absolute (in the caller's pixels), then width and height.
struct LayoutRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutError {
    enum class Kind : std::uint8_t { Engine };
    Kind kind = Kind::Engine;
    std::string text;  // the engine's own description

    std::string display() const;  // "flex: <text>"
    std::string debug() const;    // "Engine(<text>)"
};

template <class T>
using Result = platform::record::Result<T, LayoutError>;

// Node id -> absolute rectangle. An open-addressing table that keeps its storage when
// cleared, so a steady frame allocates nothing; each table draws its own hash seed.
class ComputedLayout {
  public:
    ComputedLayout();
    explicit ComputedLayout(std::size_t capacity);

    std::optional<LayoutRect> get(NodeId id) const;
    // Stores the rectangle, replacing an earlier one for the same id.
    void insert(NodeId id, LayoutRect rect);
    std::size_t size() const { return len_; }
    bool empty() const { return len_ == 0; }
    // Entries it can hold without growing.
    std::size_t capacity() const;
    // Empties the table; when it has room for more than four times the entries it held
    // (at least one), it first shrinks to the smallest size that holds twice as many.
    void limpiar();
    // Rebuilds with the smallest storage that holds max(n, size()) entries.
    void shrink_to(std::size_t n);

  private:
    void resize_slots(std::size_t slots);
    std::size_t slot_of(NodeId id) const;

    std::vector<std::uint8_t> used_;
    std::vector<NodeId> keys_;
    std::vector<LayoutRect> values_;
    std::size_t len_ = 0;
    std::uint64_t seed_;
};

class LayoutTree {
  public:
    // An empty tree with room for 16 nodes, pixel rounding on.
    LayoutTree();

    Result<NodeId> leaf(const Style& style);
    Result<NodeId> node(const Style& style, std::span<const NodeId> children);
    // Removes every node; ids become invalid; storage keeps its capacity.
    void clear();

    // Lays out from root with a definite available size, without measuring.
    Result<ComputedLayout> compute(NodeId root, float width, float height);

    // Lays out with the caller's measure callable (called as measure(const MeasureInput&) ->
    // platform::flex::Size<float>, or platform::flex::Measured to give a text's baseline) and
    // fills `previous` when given instead of a new table.
    // On failure the table is released.
    template <class F>
    Result<ComputedLayout> compute_with_measure_reciclando(NodeId root, float width, float height,
                                                           F& measure,
                                                           std::optional<ComputedLayout> previous) {
        const platform::flex::MeasureFn fn(measure);
        return compute_impl(root, width, height, &fn, previous ? &*previous : nullptr, true);
    }

    // The engine's tree: mounting replaces styles in place and marks nodes dirty through it.
    platform::flex::Tree& engine() { return tree_; }
    const platform::flex::Tree& engine() const { return tree_; }

  private:
    Result<ComputedLayout> compute_impl(NodeId root, float width, float height,
                                        const platform::flex::MeasureFn* measure,
                                        ComputedLayout* previous, bool recycle);

    platform::flex::Tree tree_;
};

// Stores `id` and its subtree in pre-order at absolute positions, starting from the parent's
// absolute (x, y): the rounded locations when the tree rounds, else the unrounded ones.
Result<void> flatten(const LayoutTree& tree, NodeId id, float parent_x, float parent_y,
                     ComputedLayout& out);

}  // namespace orvane_layout
