// The tiler's records reach no further than the pixels a path's outline touches, whatever
// tiles those pixels fall in.
#include <gtest/gtest.h>

#include <vector>

#include "../src/path_jobs.hpp"
#include "../src/tiles.hpp"

namespace platform::vector::tiles {
namespace {

TEST(Tiles, RecordsStayWithinThePixelsTheOutlineReaches) {
    struct Case {
        const char* name;
        geom::Rect rect;
        bool stroke;
        Bounds inside;  // the pixels the outline (and a stroke's width) reaches
    };
    const std::vector<Case> cases = {
        {"fill off the tile grid", {8.5, 9.25, 52.5, 60.75}, false, {8, 9, 53, 61}},
        {"stroke off the tile grid", {8.5, 9.5, 51.5, 63.5}, true, {8, 9, 52, 64}},
        {"fill on the tile grid", {16, 8, 48, 40}, false, {16, 8, 48, 40}},
    };
    for (const Case& c : cases) {
        geom::BezPath p;
        geom::append_rect(p, c.rect);
        StrokeStyle st;
        st.join = Join::Miter;
        std::vector<outline::Line> lines;
        path_jobs::lines_of(p, c.stroke ? Style::stroke(st) : Style::fill(geom::FillRule::NonZero),
                            geom::Affine{}, lines);
        Buffers b;
        Tiler t;
        t.fill(lines, false, 0, {0, 0, 200, 200}, b);
        ASSERT_FALSE(b.records.empty()) << c.name;
        Bounds reach{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (const Record& r : b.records) {
            reach.x0 = std::min(reach.x0, r.x);
            reach.y0 = std::min(reach.y0, r.y);
            reach.x1 = std::max(reach.x1, r.x + r.w);
            reach.y1 = std::max(reach.y1, r.y + r.h);
        }
        EXPECT_EQ(reach.x0, c.inside.x0) << c.name;
        EXPECT_EQ(reach.y0, c.inside.y0) << c.name;
        EXPECT_EQ(reach.x1, c.inside.x1) << c.name;
        EXPECT_EQ(reach.y1, c.inside.y1) << c.name;
    }
}

}  // namespace
}  // namespace platform::vector::tiles
