// Records cut along a clip's wholly covered region: the pieces inside and outside cover the
// record exactly once, each on its own side, and read the mask texels the whole record would.
#include <gtest/gtest.h>

#include <vector>

#include "../src/region.hpp"

namespace platform::vector::region {
namespace {

using tiles::Bounds;
using tiles::Record;

Record record(int x, int y, int w, int h, std::uint32_t kind) {
    return {x, y, w, h, 7, 3, 5, kind, 100, 200, 0, 0};
}

bool inside(int x, int y, const Bounds& b) {
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

struct Case {
    const char* name;
    Record rec;
    std::vector<Bounds> region;
};

TEST(Region, PiecesCoverTheRecordOnceOnTheirOwnSide) {
    const std::vector<Case> cases = {
        {"wholly inside", record(20, 20, 10, 10, tiles::kind::BOX), {{0, 0, 100, 100}}},
        {"wholly outside", record(20, 20, 10, 10, tiles::kind::MASK), {{50, 50, 100, 100}}},
        {"across a left edge", record(10, 30, 40, 20, tiles::kind::MASK), {{16, 4, 200, 96}}},
        {"over a corner of rows",
         record(0, 0, 40, 40, tiles::kind::GROUP),
         {{16, 0, 100, 4}, {8, 4, 100, 8}, {4, 8, 100, 100}}},
        {"around a hole", record(0, 0, 30, 30, tiles::kind::BOX), {{10, 10, 20, 20}}},
        {"between two columns",
         record(0, 0, 50, 10, tiles::kind::GROUP),
         {{0, 0, 10, 100}, {30, 0, 40, 100}}},
    };
    for (const Case& c : cases) {
        std::vector<Record> in, out;
        cut(c.rec, c.region, in, out);
        std::vector<int> seen(std::size_t(c.rec.w) * c.rec.h, 0);
        auto mark = [&](const Record& p, bool want_inside) {
            for (int y = p.y; y < p.y + p.h; ++y)
                for (int x = p.x; x < p.x + p.w; ++x) {
                    ASSERT_TRUE(x >= c.rec.x && x < c.rec.x + c.rec.w && y >= c.rec.y &&
                                y < c.rec.y + c.rec.h)
                        << c.name;
                    bool in_region = false;
                    for (const Bounds& b : c.region) in_region = in_region || inside(x, y, b);
                    EXPECT_EQ(in_region, want_inside) << c.name << " at " << x << "," << y;
                    ++seen[std::size_t(y - c.rec.y) * c.rec.w + (x - c.rec.x)];
                }
            EXPECT_EQ(p.paint, c.rec.paint) << c.name;
            EXPECT_EQ(p.flags, c.rec.flags) << c.name;
        };
        for (const Record& p : in) mark(p, true);
        for (const Record& p : out) mark(p, false);
        for (int n : seen) ASSERT_EQ(n, 1) << c.name;
        // A mask piece reads on from where the record's mask would be at its corner; a group
        // piece names the whole box and its place in it.
        for (const auto* list : {&in, &out})
            for (const Record& p : *list) {
                if (c.rec.flags == tiles::kind::MASK) {
                    EXPECT_EQ(p.aux0, c.rec.aux0 + std::uint32_t(p.x - c.rec.x)) << c.name;
                    EXPECT_EQ(p.aux1, c.rec.aux1 + std::uint32_t(p.y - c.rec.y)) << c.name;
                }
                if (c.rec.flags == tiles::kind::GROUP) {
                    const GroupBox g = group_box(p);
                    EXPECT_EQ(g.whole.x0, c.rec.x) << c.name;
                    EXPECT_EQ(g.whole.y0, c.rec.y) << c.name;
                    EXPECT_EQ(g.whole.x1, c.rec.x + c.rec.w) << c.name;
                    EXPECT_EQ(g.whole.y1, c.rec.y + c.rec.h) << c.name;
                    EXPECT_EQ(g.dx, p.x - c.rec.x) << c.name;
                    EXPECT_EQ(g.dy, p.y - c.rec.y) << c.name;
                }
            }
    }
}

TEST(Region, PiecesOfPiecesStillNameTheWholeGroup) {
    std::vector<Record> in, out;
    cut(record(10, 10, 60, 30, tiles::kind::GROUP), {{30, 0, 100, 100}}, in, out);
    ASSERT_EQ(in.size(), 1u);
    std::vector<Record> in2, out2;
    cut(in[0], {{0, 20, 100, 100}}, in2, out2);
    ASSERT_EQ(in2.size(), 1u);
    const GroupBox g = group_box(in2[0]);
    EXPECT_EQ(g.whole.x0, 10);
    EXPECT_EQ(g.whole.y0, 10);
    EXPECT_EQ(g.whole.x1, 70);
    EXPECT_EQ(g.whole.y1, 40);
    EXPECT_EQ(g.dx, 20);
    EXPECT_EQ(g.dy, 10);
}

TEST(Region, BoxesOfNeighbouringRowsWithTheSameColumnsJoin) {
    // Rows of a rounded clip: narrower at the top, then the same span row after row.
    const std::vector<Record> recs = {
        record(8, 0, 84, 4, tiles::kind::BOX),   record(0, 0, 8, 4, tiles::kind::GROUP),
        record(4, 4, 92, 4, tiles::kind::BOX),   record(0, 8, 100, 4, tiles::kind::BOX),
        record(0, 12, 100, 4, tiles::kind::BOX), record(0, 16, 100, 4, tiles::kind::BOX),
    };
    const std::vector<Bounds> r = inner(recs.data(), recs.size());
    ASSERT_EQ(r.size(), 3u);
    int tall = 0;
    for (const Bounds& b : r)
        if (b.x0 == 0 && b.x1 == 100) {
            EXPECT_EQ(b.y0, 8);
            EXPECT_EQ(b.y1, 20);
            ++tall;
        }
    EXPECT_EQ(tall, 1);
}

}  // namespace
}  // namespace platform::vector::region
