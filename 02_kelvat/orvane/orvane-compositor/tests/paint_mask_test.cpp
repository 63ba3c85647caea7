#include <gtest/gtest.h>

#include "orvane_compositor/mask.hpp"
#include "paint_support.hpp"

using namespace paint_support;
namespace pintado = orvane_compositor::render::pintado;

namespace {

// Where each tile's image-space origin lands, and its scale.
struct Tile {
    double x, y, sx, sy;
    bool operator==(const Tile&) const = default;
};

std::vector<Tile> tiles(std::uint32_t iw, std::uint32_t ih, pg::Rect box,
                        std::optional<MaskPlacement> p) {
    std::vector<Tile> out;
    const pintado::MaskTiling t = pintado::mask_tiling(iw, ih, box, {}, p);
    for (std::size_t k = 0; k < t.size(); ++k) {
        const pg::Affine m = t.at(k);
        out.push_back({m.e, m.f, m.a, m.d});
    }
    return out;
}

// White (keeps everything in luminance mode) on the left half, black on the right.
pv::Image half_white() {
    return image(2, 1, [](std::uint32_t x, std::uint32_t) {
        return x == 0 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    });
}

}  // namespace

TEST(MaskTiles, PositionsAlongAnAxis) {
    struct Case {
        double offset, tile, extent;
        bool repeat;
        std::vector<double> want;
    };
    const Case cases[] = {
        {10, 30, 100, true, {-20, 10, 40, 70}},
        {10, 30, 100, false, {10}},
        {0, 30, 100, true, {0, 30, 60, 90}},
        {60, 30, 100, true, {0, 30, 60, 90}},
        {-50, 30, 100, true, {-50, -20, 10, 40, 70}},
        {120, 30, 100, false, {120}},  // drawn, wholly outside
        {0, 30, 0, true, {}},
        // A far offset is pulled back in one step, not tile by tile.
        {1e12, 30, 100, true, {-20, 10, 40, 70}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pintado::tile_positions(c.offset, c.tile, c.extent, c.repeat), c.want)
            << c.offset << " " << c.repeat;
    EXPECT_EQ(pintado::tile_positions(0, 0.6, 1e6, true).size(), 4096u);
}

// A 0.6 px tile repeated over a 2458 px box: 4096 × 4096 tiles, held as two lists of positions.
TEST(MaskTiles, ATinyRepeatedTileIsNotMaterialised) {
    MaskPlacement p;
    p.tile_width = {1, 0.6f};
    p.tile_height = {1, 0.6f};
    p.repeat_x = p.repeat_y = true;
    const pintado::MaskTiling t = pintado::mask_tiling(1, 1, {0, 0, 2458, 2458}, {}, p);
    EXPECT_EQ(t.xs.size(), 4096u);
    EXPECT_EQ(t.ys.size(), 4096u);
    EXPECT_EQ(t.size(), 4096u * 4096u);
    const pg::Affine last = t.at(t.size() - 1);
    EXPECT_DOUBLE_EQ(last.e, t.xs.back());
    EXPECT_DOUBLE_EQ(last.f, t.ys.back());
    EXPECT_NEAR(last.a, 0.6, 1e-6);
    const pg::Affine second = t.at(1);  // rows inner
    EXPECT_DOUBLE_EQ(second.e, t.xs[0]);
    EXPECT_DOUBLE_EQ(second.f, t.ys[1]);
}

TEST(MaskTiles, SizeAndPlacement) {
    const pg::Rect box{10, 20, 210, 120};  // 200 × 100
    EXPECT_EQ(tiles(50, 100, box, std::nullopt), (std::vector<Tile>{{10, 20, 4, 1}}));

    MaskPlacement contain;
    contain.alpha_mode = true;
    contain.tile_width = {5, 0};
    EXPECT_EQ(tiles(50, 100, box, contain), (std::vector<Tile>{{10, 20, 1, 1}}));
    contain.position_x = {2, 50};
    EXPECT_EQ(tiles(50, 100, box, contain), (std::vector<Tile>{{85, 20, 1, 1}}));

    MaskPlacement cover;
    cover.tile_width = {4, 0};
    EXPECT_EQ(tiles(50, 100, box, cover), (std::vector<Tile>{{10, 20, 4, 4}}));

    MaskPlacement own;
    own.tile_width = {3, 0};
    own.position_y = {1, 7};
    EXPECT_EQ(tiles(50, 100, box, own), (std::vector<Tile>{{10, 27, 1, 1}}));

    // One side given, the other follows the image's aspect ratio.
    MaskPlacement wide;
    wide.tile_width = {1, 25};
    EXPECT_EQ(tiles(50, 100, box, wide), (std::vector<Tile>{{10, 20, 0.5, 0.5}}));
    MaskPlacement tall;
    tall.tile_height = {2, 50};
    EXPECT_EQ(tiles(50, 100, box, tall), (std::vector<Tile>{{10, 20, 0.5, 0.5}}));

    MaskPlacement both;
    both.tile_width = {1, 30};
    both.tile_height = {1, 100};
    both.position_x = {1, 10};
    both.repeat_x = true;
    const auto t = tiles(30, 100, pg::Rect{0, 0, 100, 100}, both);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].x, -20);
    EXPECT_EQ(t[3].x, 70);

    // Tiles of half a pixel or less, and images of zero size, are handled without drawing.
    MaskPlacement tiny;
    tiny.tile_width = {1, 0.5f};
    tiny.tile_height = {1, 10};
    EXPECT_TRUE(tiles(50, 100, box, tiny).empty());
    EXPECT_EQ(tiles(0, 0, box, std::nullopt), (std::vector<Tile>{{10, 20, 200, 100}}));
}

TEST(Mask, LuminanceByDefaultStretchedOverTheNode) {
    Frame f;
    auto& n = f.add({0, 0, 20, 10}, 2);
    n.mask_image = half_white();
    f.add({0, 0, 20, 10}, 2).background = RED;
    const Canvas c = paint(f, 20, 10);
    EXPECT_TRUE(near(c.at(4, 5), RED_PX));
    EXPECT_TRUE(near(c.at(15, 5), CLEAR_PX));
}

TEST(Mask, AlphaModeReadsTheMaskAlpha) {
    // Opaque black on the left, transparent on the right: alpha keeps the left, while
    // luminance (black) would remove everything.
    const pv::Image m = image(2, 1, [](std::uint32_t x, std::uint32_t) {
        return x == 0 ? Rgba{0, 0, 0, 255} : Rgba{0, 0, 0, 0};
    });
    for (bool alpha : {true, false}) {
        Frame f;
        auto& n = f.add({0, 0, 20, 10}, 1);
        n.background = RED;
        n.mask_image = m;
        MaskPlacement p;
        p.tile_width = {2, 100};
        p.tile_height = {2, 100};
        p.alpha_mode = alpha;
        n.mask_placement = p;
        const Canvas c = paint(f, 20, 10);
        EXPECT_TRUE(near(c.at(4, 5), alpha ? RED_PX : CLEAR_PX)) << alpha;
        EXPECT_TRUE(near(c.at(15, 5), CLEAR_PX)) << alpha;
    }
}

TEST(Mask, FurtherMasksCompose) {
    // The primary keeps the left half; a second mask covers the middle half.
    const pv::Image middle = image(4, 1, [](std::uint32_t x, std::uint32_t) {
        return x == 1 || x == 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
    });
    struct Case {
        MaskCompose compose;
        std::array<bool, 4> kept;  // the four quarters
    };
    const Case cases[] = {
        {MaskCompose::Add, {true, true, true, false}},
        {MaskCompose::Subtract, {true, false, false, false}},
        {MaskCompose::Intersect, {false, true, false, false}},
        {MaskCompose::Exclude, {true, false, true, false}},
    };
    for (const Case& k : cases) {
        Frame f;
        auto& n = f.add({0, 0, 40, 10}, 1);
        n.background = RED;
        n.mask_image = image(2, 1, [](std::uint32_t x, std::uint32_t) {
            return x == 0 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
        });
        n.masks = {{middle, k.compose}};
        const Canvas c = paint(f, 40, 10);
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(c.at(q * 10 + 5, 5)[3] > 128, k.kept[q])
                << "compose " << int(k.compose) << " quarter " << q;
    }
}

TEST(Mask, MaskFollowsTheNodeTransformAndCoversTheSubtree) {
    Frame f;
    auto& n = f.add({0, 0, 20, 10}, 2);
    n.transform = pg::Affine::translate(10, 0);
    n.mask_image = half_white();
    f.add({0, 0, 20, 10}, 2).background = RED;
    const Canvas c = paint(f, 40, 10);
    EXPECT_TRUE(near(c.at(4, 5), CLEAR_PX));
    EXPECT_TRUE(near(c.at(14, 5), RED_PX));
    EXPECT_TRUE(near(c.at(25, 5), CLEAR_PX));
}

TEST(Mask, LayerInsetClipsTheMaskAndNeverTurnsInsideOut) {
    // An all-black luminance mask removes the content wherever its layer reaches.
    const pv::Image black = image(1, 1, [](std::uint32_t, std::uint32_t) {
        return Rgba{0, 0, 0, 255};
    });
    const pg::Rect box{0, 0, 20, 10};
    auto masked = [&](std::array<float, 4> inset) {
        pv::Scene s;
        s.push_layer({}, 1.0f, {}, box);
        s.fill(pg::FillRule::NonZero, {}, RED, std::nullopt, box);
        MaskPlacement p;
        p.layer_inset = inset;
        pintado::paint_mask_close(s, black, {}, box, {}, p);
        s.pop_layer();
        return raster(s, 20, 10);
    };
    // Left 5: only the part right of x = 5 is masked.
    const Canvas a = masked({0, 0, 0, 5});
    EXPECT_TRUE(near(a.at(2, 5), RED_PX));
    EXPECT_TRUE(near(a.at(12, 5), CLEAR_PX));
    // A right inset larger than the box collapses the clip to its near corner instead of
    // turning it round over the left part.
    const Canvas b = masked({0, 50, 0, 5});
    EXPECT_TRUE(near(b.at(2, 5), RED_PX));
    EXPECT_TRUE(near(b.at(12, 5), RED_PX));
}
