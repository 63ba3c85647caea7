/*
 * Tests a two-pass expansion of views that carry a size-dependent builder. First the tree is
 * mounted and laid out, so collect_builder_constraints can read each builder node's computed width
 * and height. Then expand_rec walks a fresh copy of the tree, handing those sizes out in pre-order
 * through a shared cursor and replacing each builder node's children with what its builder
 * returns. The tests pin down that ordering, the zero size given when data is missing, and that
 * builder output is not walked again.
 */
#include <gtest/gtest.h>

#include "common.hpp"
#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/mount.hpp"

using namespace orvane_compositor;
namespace pf = platform::flex;

namespace {

using Sizes = std::vector<std::pair<float, float>>;

// A builder that records the sizes it is called with and returns a text of them.
V recording(std::shared_ptr<Sizes> seen) {
    // The shared Sizes vector outlives the view, so each call can still be inspected after
    // expand_rec has consumed the view.
    return V{}.layout_builder([seen](float w, float h) {
        seen->emplace_back(w, h);
        return V{}.text("hecho", 10, Color{});
    });
}

}  // namespace

TEST(LayoutBuilder, BuilderSeesItsLaidOutSize) {
    auto seen = std::make_shared<Sizes>();
    // A lambda, so the same tree can be built twice: mount consumes one copy and expand_rec the
    // other.
    auto tree = [&] {
        std::vector<V> kids;
        kids.push_back(recording(seen).style(prueba::caja(120, 40)));
        kids.push_back(box(10, 10));
        return V{}.style(prueba::caja(300, 200)).children(std::move(kids));
    };
    V first = tree();
    EXPECT_TRUE(layout_builder::has_layout_builder(first));
    EXPECT_FALSE(layout_builder::has_layout_builder(box(1, 1)));
    // Pass 1: mount and lay out to learn the sizes.
    orvane_layout::LayoutTree t;
    Mounted<Msg> m = render::montaje::mount(t, std::move(first));
    auto laid = t.compute(m.root, 300, 200);
    ASSERT_TRUE(laid);
    // Only the builder node contributes, with its styled 120×40 rectangle; the plain box is not a
    // builder and adds nothing.
    const Sizes sizes = layout_builder::collect_builder_constraints(m.nodes, *laid);
    ASSERT_EQ(sizes, (Sizes{{120, 40}}));
    // Pass 2: expand a fresh tree.
    std::size_t cursor = 0;
    // The cursor advances once per builder visited, so ending at 1 shows exactly one size was
    // consumed.
    V out = layout_builder::expand_rec(tree(), sizes, cursor);
    EXPECT_EQ(cursor, 1u);
    EXPECT_EQ(*seen, (Sizes{{120, 40}}));
    const auto& b = out.fields().children[0].fields();
    ASSERT_EQ(b.children.size(), 1u);
    EXPECT_EQ(b.children[0].fields().text->content, "hecho");
    // The expanded node keeps its rare record but loses its builder, so expanding the output again
    // would not call it.
    EXPECT_FALSE(b.rare->layout_builder);
    EXPECT_FALSE(layout_builder::has_layout_builder(out));
}

TEST(LayoutBuilder, MissingRectangleGivesZeroSize) {
    Mounted<Msg> m;
    // Layout node 42 has no rectangle in the empty layout, yet the builder node still yields one
    // (0, 0) pair, keeping one size per builder node.
    m.nodes.emplace_back().has_layout_builder = true;
    m.nodes[0].layout_node = 42;
    orvane_layout::ComputedLayout empty;
    EXPECT_EQ(layout_builder::collect_builder_constraints(m.nodes, empty), (Sizes{{0, 0}}));
}

TEST(LayoutBuilder, SiblingsTakeSizesInOrderAndExtrasGetZero) {
    auto seen = std::make_shared<Sizes>();
    std::vector<V> kids;
    for (int i = 0; i < 3; ++i) kids.push_back(recording(seen));
    std::size_t cursor = 0;
    V out =
        layout_builder::expand_rec(V{}.children(std::move(kids)), Sizes{{1, 2}, {3, 4}}, cursor);
    EXPECT_EQ(*seen, (Sizes{{1, 2}, {3, 4}, {0, 0}}));
    EXPECT_EQ(cursor, 3u);
}

TEST(LayoutBuilder, OutputIsNotExpandedAgainAndOldChildrenAreDropped) {
    auto inner_seen = std::make_shared<Sizes>();
    auto outer_calls = std::make_shared<int>(0);
    std::vector<V> old;
    old.push_back(recording(inner_seen));  // never visited
    V outer = V{}.children(std::move(old)).layout_builder([inner_seen, outer_calls](float, float) {
        ++*outer_calls;
        return recording(inner_seen);
    });
    std::size_t cursor = 0;
    // The outer builder runs once with (5, 5). Its old children are discarded unvisited and its
    // returned view is not descended into, so (6, 6) is never used and the cursor stops at 1.
    V out = layout_builder::expand_rec(std::move(outer), Sizes{{5, 5}, {6, 6}}, cursor);
    EXPECT_EQ(*outer_calls, 1);
    EXPECT_TRUE(inner_seen->empty());
    EXPECT_EQ(cursor, 1u);
    EXPECT_TRUE(layout_builder::has_layout_builder(out));  // the output keeps its own builder
}
