#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "orvane_layout/layout.hpp"
#include "prueba/caja.hpp"

namespace ol = orvane_layout;
namespace pf = platform::flex;

namespace {

auto no_text = [](const ol::MeasureInput&) { return pf::Size<float>{0, 0}; };

}  // namespace

TEST(LayoutTree, RootAloneGivesOneEntryAtItsOwnLocation) {
    ol::LayoutTree t;
    ol::Style s = prueba::caja(50, 40);
    s.margin.left = pf::Dimension::points(7);
    auto root = *t.leaf(s);
    auto table = t.compute(root, 800, 600);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 1u);
    EXPECT_EQ(table->get(root), (ol::LayoutRect{7, 0, 50, 40}));
}

TEST(LayoutTree, FlattenAddsParentsAbsolutePosition) {
    ol::LayoutTree t;
    ol::Style cs = prueba::caja(30, 30);
    cs.margin.left = pf::Dimension::points(10);
    cs.margin.top = pf::Dimension::points(20);
    auto child = *t.leaf(cs);
    ol::NodeId kids[] = {child};
    ol::Style ps = prueba::caja(200, 100);
    ps.align_items = pf::AlignItems::FlexStart;
    auto parent = *t.node(ps, kids);
    ASSERT_TRUE(t.engine().compute_layout(
        parent, {pf::AvailableSpace::definite(800), pf::AvailableSpace::definite(600)}));
    ol::ComputedLayout table;
    ASSERT_TRUE(ol::flatten(t, parent, 100, 50, table));
    EXPECT_EQ(table.get(parent), (ol::LayoutRect{100, 50, 200, 100}));
    EXPECT_EQ(table.get(child), (ol::LayoutRect{110, 70, 30, 30}));
}

TEST(LayoutTree, GetOnEmptyOrUnknownIdIsNothing) {
    ol::ComputedLayout empty;
    EXPECT_FALSE(empty.get(0).has_value());
    ol::ComputedLayout one;
    one.insert(3, {1, 2, 3, 4});
    EXPECT_FALSE(one.get(4).has_value());
    EXPECT_FALSE(one.get(~0ull).has_value());
    one.insert(3, {5, 6, 7, 8});  // replaces
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.get(3), (ol::LayoutRect{5, 6, 7, 8}));
}

TEST(LayoutTree, ClearShrinkRule) {
    struct Case {
        std::size_t held, room_at_least, room_after_min, room_after_max;
    };
    // 1,000 held with room for 1,792: unchanged. 10 held: shrinks to room for >= 20.
    const Case cases[] = {{1000, 1792, 1792, 1792}, {10, 1792, 20, 64}};
    for (const auto& c : cases) {
        ol::ComputedLayout t(c.room_at_least);
        ASSERT_EQ(t.capacity(), 1792u);
        for (std::size_t i = 0; i < c.held; ++i) t.insert(i * 7919, {});
        ASSERT_EQ(t.capacity(), 1792u);
        t.limpiar();
        EXPECT_TRUE(t.empty());
        EXPECT_GE(t.capacity(), c.room_after_min);
        EXPECT_LE(t.capacity(), c.room_after_max);
        EXPECT_FALSE(t.get(0).has_value());
    }
    ol::ComputedLayout small(3);
    ASSERT_EQ(small.capacity(), 3u);
    small.limpiar();
    EXPECT_TRUE(small.empty());
    EXPECT_EQ(small.capacity(), 3u);
}

TEST(LayoutTree, LargestIdsAreOrdinaryKeys) {
    ol::ComputedLayout t;
    for (std::uint64_t i = 0; i < 100; ++i) t.insert(~0ull - i, {float(i), 0, 1, 1});
    for (std::uint64_t i = 0; i < 100; ++i) EXPECT_EQ(t.get(~0ull - i)->x, float(i));
}

TEST(LayoutTree, RecycledTableIsClearedAndRefilled) {
    ol::LayoutTree t;
    auto a = *t.leaf(prueba::caja(10, 10));
    auto b = *t.leaf(prueba::caja(10, 10));
    ol::NodeId kids[] = {a, b};
    auto root = *t.node(prueba::caja(100, 100), kids);
    ol::ComputedLayout old;
    old.insert(999, {1, 1, 1, 1});
    auto r = t.compute_with_measure_reciclando(root, 100, 100, no_text, std::move(old));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 3u);
    EXPECT_FALSE(r->get(999).has_value());
    EXPECT_EQ(r->get(b), (ol::LayoutRect{10, 0, 10, 10}));
}

TEST(LayoutTree, FailedComputationReleasesTheTable) {
    ol::LayoutTree t;
    (void)t.leaf(prueba::caja(10, 10));
    ol::ComputedLayout old(1000);
    old.insert(1, {});
    auto r = t.compute_with_measure_reciclando(77, 100, 100, no_text, std::move(old));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ol::LayoutError::Kind::Engine);
    EXPECT_EQ(r.error().display().rfind("flex: ", 0), 0u);
    EXPECT_EQ(r.error().debug().rfind("Engine(", 0), 0u);
    // flatten from a node the tree does not hold fails the same way.
    ol::ComputedLayout table;
    EXPECT_FALSE(ol::flatten(t, 55, 0, 0, table));
    // The next computation without a table starts a new one.
    auto next = t.compute_with_measure_reciclando(0, 100, 100, no_text, std::nullopt);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->size(), 1u);
}

TEST(LayoutTree, RoundedRectanglesAreSumsOfRoundedLocations) {
    ol::LayoutTree t;
    std::vector<ol::NodeId> kids;
    for (int i = 0; i < 3; ++i) {
        ol::Style s;
        s.flex_grow = 1;
        kids.push_back(*t.leaf(s));
    }
    ol::Style rs = prueba::caja(100, 10);
    rs.margin.left = pf::Dimension::points(0.4f);
    auto root = *t.node(rs, kids);
    auto r = t.compute(root, 200, 10);
    ASSERT_TRUE(r);
    float edge = r->get(root)->x;
    for (auto k : kids) {
        const auto rect = *r->get(k);
        EXPECT_EQ(rect.x, std::round(rect.x));
        EXPECT_EQ(rect.x, edge);
        edge = rect.x + rect.width;
    }
    EXPECT_EQ(edge, 100.0f);
}

TEST(LayoutTree, ClearKeepsStorageAndInvalidatesIds) {
    ol::LayoutTree t;
    EXPECT_GE(t.engine().capacity(), 16u);
    auto a = *t.leaf(ol::Style{});
    t.clear();
    EXPECT_FALSE(t.engine().contains(a));
    EXPECT_GE(t.engine().capacity(), 16u);
}
