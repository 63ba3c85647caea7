#include <gtest/gtest.h>

#include <vector>

#include "platform_flex/flex.hpp"
#include "prueba/caja.hpp"

namespace pf = platform::flex;

namespace {


pf::TrackGroup tracks(std::vector<pf::TrackSize> t, std::uint16_t count = 1) {
    pf::TrackGroup g;
    g.count = count;
    g.tracks = std::move(t);
    return g;
}

const pf::Size<pf::AvailableSpace> SCREEN{pf::AvailableSpace::definite(800),
                                          pf::AvailableSpace::definite(600)};

}  // namespace

// An unchanged grid is not laid out again; a changed item relays out only through its
// ancestors, and the grid follows the change.
TEST(Grid, CachedUntilAnItemChanges) {
    pf::Tree t;
    std::vector<pf::NodeId> kids;
    for (int i = 0; i < 6; ++i) kids.push_back(*t.new_leaf(pf::Style{}));
    pf::Style g = prueba::caja(300, 200);
    g.display = pf::Display::Grid;
    g.grid_template_columns = {tracks({pf::TrackSize::automatic()}, 3)};
    g.justify_content = pf::AlignContent::Start;
    g.align_content = pf::AlignContent::Start;
    const pf::NodeId grid = *t.new_with_children(g, kids);
    const pf::NodeId other = *t.new_leaf(prueba::caja(10, 10));
    pf::NodeId top[] = {grid, other};
    const pf::NodeId root = *t.new_with_children(prueba::caja(800, 600), top);
    int calls = 0;
    float wide = 40;
    auto measure = [&](const pf::MeasureInput& in) {
        ++calls;
        const float w = in.node == kids[4] ? wide : 20.0f;
        return pf::Size<float>{in.known.width.value_or(w), in.known.height.value_or(10.0f)};
    };
    pf::MeasureFn fn(measure);
    ASSERT_TRUE(t.compute_layout(root, SCREEN, &fn));
    EXPECT_EQ(t.layout(kids[4]), (pf::Layout{20, 10, 40, 10}));
    EXPECT_EQ(t.layout(kids[5]).x, 60.0f);
    const int first = calls;
    ASSERT_TRUE(t.compute_layout(root, SCREEN, &fn));
    EXPECT_EQ(calls, first);
    EXPECT_FALSE(t.dirty(grid));

    wide = 70;
    ASSERT_TRUE(t.mark_dirty(kids[4]));
    EXPECT_TRUE(t.dirty(grid));
    EXPECT_FALSE(t.dirty(other));
    EXPECT_FALSE(t.dirty(kids[0]));
    ASSERT_TRUE(t.compute_layout(root, SCREEN, &fn));
    EXPECT_EQ(t.layout(kids[4]).width, 70.0f);
    EXPECT_EQ(t.layout(kids[5]).x, 90.0f);
    EXPECT_EQ(t.layout(kids[1]).width, 70.0f);  // the column is shared
}

// repeat(auto-fill) over a track of almost nothing stops at a bounded count instead of
// filling memory; a grid without items still has its size.
TEST(Grid, AutoFillCountIsBoundedAndEmptyGridSized) {
    pf::Tree t;
    pf::Style g = prueba::caja(800, 50);
    g.display = pf::Display::Grid;
    pf::TrackGroup fill = tracks({pf::TrackSize::points(0.0001f)});
    fill.repeat = pf::TrackGroup::Repeat::AutoFill;
    g.grid_template_columns = {fill};
    const pf::NodeId c = *t.new_leaf(pf::Style{});
    pf::NodeId kids[] = {c};
    const pf::NodeId root = *t.new_with_children(g, kids);
    ASSERT_TRUE(t.compute_layout(root, SCREEN));
    EXPECT_EQ(t.layout(root), (pf::Layout{0, 0, 800, 50}));
    EXPECT_EQ(t.layout(c).height, 50.0f);

    pf::Tree e;
    pf::Style empty;
    empty.display = pf::Display::Grid;
    empty.padding = pf::Edges<pf::Dimension>::all(pf::Dimension::points(4));
    empty.grid_template_columns = {tracks({pf::TrackSize::points(30)}, 2)};
    const pf::NodeId lone = *e.new_leaf(empty);
    ASSERT_TRUE(e.compute_layout(lone, SCREEN));
    EXPECT_EQ(e.layout(lone).width, 68.0f);  // its tracks and padding
}

// A measured baseline moves a baseline-aligned item so that the baselines meet.
TEST(Grid, FlexRowAlignsMeasuredBaselines) {
    pf::Tree t;
    const pf::NodeId a = *t.new_leaf(pf::Style{});
    const pf::NodeId b = *t.new_leaf(pf::Style{});
    pf::Style row = prueba::caja(200, 100);
    row.align_items = pf::AlignItems::Baseline;
    pf::NodeId kids[] = {a, b};
    const pf::NodeId root = *t.new_with_children(row, kids);
    auto measure = [&](const pf::MeasureInput& in) {
        // a: 20 high with its baseline at 16; b: 40 high with its baseline at 30.
        const bool first = in.node == a;
        return pf::Measured{{in.known.width.value_or(30.0f), first ? 20.0f : 40.0f},
                            first ? 16.0f : 30.0f};
    };
    pf::MeasureFn fn(measure);
    ASSERT_TRUE(t.compute_layout(root, SCREEN, &fn));
    EXPECT_EQ(t.layout(a).y, 14.0f);
    EXPECT_EQ(t.layout(b).y, 0.0f);
}
