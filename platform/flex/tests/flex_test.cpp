#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform_flex/flex.hpp"
#include "prueba/caja.hpp"

namespace pf = platform::flex;

TEST(FlexTree, RowGrowsAndStretches) {
    pf::Tree t;
    pf::Style a = prueba::caja(50, 20);
    pf::Style b;
    b.flex_grow = 1;
    auto ca = *t.new_leaf(a);
    auto cb = *t.new_leaf(b);
    pf::NodeId kids[] = {ca, cb};
    auto root = *t.new_with_children(prueba::caja(200, 100), kids);
    ASSERT_TRUE(t.compute_layout(
        root, {pf::AvailableSpace::definite(800), pf::AvailableSpace::definite(600)}));
    EXPECT_EQ(t.layout(root), (pf::Layout{0, 0, 200, 100}));
    EXPECT_EQ(t.layout(ca), (pf::Layout{0, 0, 50, 20}));
    EXPECT_EQ(t.layout(cb), (pf::Layout{50, 0, 150, 100}));
}

TEST(FlexTree, DefaultStyleIsStretchRowShrinkOneGrowZeroBasisAuto) {
    const pf::Style s;
    EXPECT_EQ(s.display, pf::Display::Flex);
    EXPECT_EQ(s.flex_direction, pf::FlexDirection::Row);
    EXPECT_EQ(s.flex_grow, 0.0f);
    EXPECT_EQ(s.flex_shrink, 1.0f);
    EXPECT_EQ(s.flex_basis, pf::Dimension::automatic());
    // Normal alignment stretches: a child with no height fills the row.
    pf::Tree t;
    auto c = *t.new_leaf(prueba::caja(10, 10));
    pf::Style free_height;
    free_height.size.width = pf::Dimension::points(10);
    auto d = *t.new_leaf(free_height);
    pf::NodeId kids[] = {c, d};
    auto root = *t.new_with_children(prueba::caja(100, 40), kids);
    ASSERT_TRUE(t.compute_layout(
        root, {pf::AvailableSpace::definite(100), pf::AvailableSpace::definite(40)}));
    EXPECT_EQ(t.layout(d).height, 40.0f);
}

TEST(FlexTree, StyleEqualityCoversEveryProperty) {
    pf::Style a, b;
    EXPECT_EQ(a, b);
    b.aspect_ratio = 1.5f;
    EXPECT_NE(a, b);
    b = a;
    b.margin.left = pf::Dimension::automatic();
    EXPECT_NE(a, b);
    b = a;
    b.align_content = pf::AlignContent::SpaceEvenly;
    EXPECT_NE(a, b);
}

TEST(FlexTree, MeasureSeesKnownSizeAndAvailableSpace) {
    pf::Tree t;
    auto text = *t.new_leaf(pf::Style{});
    pf::NodeId kids[] = {text};
    auto root = *t.new_with_children(prueba::caja(300, 100), kids);
    std::vector<pf::MeasureInput> calls;
    auto measure = [&](const pf::MeasureInput& in) {
        calls.push_back(in);
        // 120 wide unbroken, 40 at its narrowest.
        const bool min = in.available.width.kind == pf::AvailableSpace::Kind::MinContent;
        return pf::Size<float>{in.known.width.value_or(min ? 40.0f : 120.0f), 20.0f};
    };
    pf::MeasureFn fn(measure);
    ASSERT_TRUE(t.compute_layout(
        root, {pf::AvailableSpace::definite(300), pf::AvailableSpace::definite(100)}, &fn));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].node, text);
    EXPECT_EQ(calls[0].available.width.kind, pf::AvailableSpace::Kind::MaxContent);
    EXPECT_EQ(calls[0].known.height, std::optional<float>(100.0f));  // stretched
    EXPECT_EQ(t.layout(text), (pf::Layout{0, 0, 120, 100}));

    // Squeezed below its max-content width it stops at the min-content width.
    pf::Style narrow = prueba::caja(30, 100);
    ASSERT_TRUE(t.set_style(root, narrow));
    ASSERT_TRUE(t.compute_layout(
        root, {pf::AvailableSpace::definite(300), pf::AvailableSpace::definite(100)}, &fn));
    EXPECT_EQ(t.layout(text).width, 40.0f);
}

TEST(FlexTree, ResultsCachedUntilStyleReplaced) {
    pf::Tree t;
    auto a = *t.new_leaf(pf::Style{});
    auto b = *t.new_leaf(pf::Style{});
    pf::NodeId row_kids[] = {a};
    auto row = *t.new_with_children(pf::Style{}, row_kids);
    pf::NodeId kids[] = {row, b};
    auto root = *t.new_with_children(prueba::caja(200, 50), kids);
    int calls = 0;
    auto measure = [&](const pf::MeasureInput& in) {
        ++calls;
        return pf::Size<float>{in.known.width.value_or(30.0f), in.known.height.value_or(10.0f)};
    };
    pf::MeasureFn fn(measure);
    const pf::Size<pf::AvailableSpace> av{pf::AvailableSpace::definite(200),
                                          pf::AvailableSpace::definite(50)};
    ASSERT_TRUE(t.compute_layout(root, av, &fn));
    EXPECT_FALSE(t.dirty(root));
    const int first = calls;
    ASSERT_TRUE(t.compute_layout(root, av, &fn));
    EXPECT_EQ(calls, first);  // nothing dirty: nothing measured again

    pf::Style wide = prueba::caja(70, 10);
    ASSERT_TRUE(t.set_style(a, wide));
    EXPECT_TRUE(t.dirty(a));
    EXPECT_TRUE(t.dirty(row));
    EXPECT_TRUE(t.dirty(root));
    EXPECT_FALSE(t.dirty(b));
    ASSERT_TRUE(t.compute_layout(root, av, &fn));
    EXPECT_EQ(t.layout(a).width, 70.0f);
    EXPECT_EQ(t.layout(b).x, 70.0f);
}

TEST(FlexTree, RoundingKeepsNeighboursEdgeToEdge) {
    pf::Tree t;
    std::vector<pf::NodeId> kids;
    for (int i = 0; i < 7; ++i) {
        pf::Style s;
        s.flex_grow = 1;
        kids.push_back(*t.new_leaf(s));
    }
    pf::Style rs = prueba::caja(101, 10);
    rs.padding.left = pf::Dimension::points(0.3f);
    auto root = *t.new_with_children(rs, kids);
    ASSERT_TRUE(t.compute_layout(
        root, {pf::AvailableSpace::definite(200), pf::AvailableSpace::definite(10)}));
    float edge = t.layout(kids[0]).x;
    float total = 0;
    for (pf::NodeId k : kids) {
        const auto& l = t.layout(k);
        EXPECT_EQ(l.x, edge);  // no gap, no overlap
        EXPECT_EQ(l.width, std::round(l.width));
        edge = l.x + l.width;
        total += l.width;
        // Each rounded edge is the rounding of the unrounded absolute edge.
        const auto& u = t.unrounded_layout(k);
        EXPECT_EQ(l.x, std::round(u.x));
    }
    EXPECT_EQ(edge, 101.0f);
    EXPECT_EQ(total, 101.0f);
    t.set_rounding(false);
    EXPECT_NE(t.layout(kids[1]).width, std::round(t.layout(kids[1]).width));
}

TEST(FlexTree, ErrorsForUnknownNodesAndChildIndexes) {
    pf::Tree t;
    auto a = *t.new_leaf(pf::Style{});
    EXPECT_FALSE(t.child_at_index(a, 0));
    EXPECT_EQ(t.child_at_index(a, 0).error().kind, pf::Error::Kind::ChildIndexOutOfBounds);
    EXPECT_FALSE(t.set_style(42, pf::Style{}));
    pf::NodeId bad[] = {7};
    EXPECT_FALSE(t.new_with_children(pf::Style{}, bad));
    EXPECT_FALSE(t.compute_layout(9, {}));
}

TEST(FlexTree, ClearKeepsCapacity) {
    pf::Tree t;
    EXPECT_GE(t.capacity(), 16u);
    for (int i = 0; i < 100; ++i) (void)t.new_leaf(pf::Style{});
    const auto cap = t.capacity();
    t.clear();
    EXPECT_EQ(t.len(), 0u);
    EXPECT_EQ(t.capacity(), cap);
    EXPECT_EQ(*t.new_leaf(pf::Style{}), 0u);  // ids start small again
}
