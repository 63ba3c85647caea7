#include "orvane_raster/huella.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace orvane_raster::huella {
namespace {

using platform::geom::Affine;
using platform::geom::FillRule;
using platform::geom::Rect;
using platform::vector::Color;
using platform::vector::Scene;

TEST(Fingerprint, FoldIsTheXorOfTheProductHalves) {
    EXPECT_EQ(fold(3, 5), 15u);
    EXPECT_EQ(fold(1ull << 32, 1ull << 32), 1u);  // 2^64: high 1, low 0
    EXPECT_EQ(fold(~0ull, 2), (~0ull << 1) ^ 1u);
}

// An image goes in as its pixels' identity and then its sampling, one value each, in this
// order: the repaint cache writes the same key, and stored fingerprints depend on it.
TEST(Fingerprint, ImageIsItsIdentityThenItsSampling) {
    namespace pv = platform::vector;
    pv::Image img;
    img.data = pv::Blob::from_vector({1, 2, 3, 4});
    img.width = 1;
    img.height = 1;
    img.x_extend = pv::Extend::Repeat;
    img.y_extend = pv::Extend::Reflect;
    img.quality = pv::ImageQuality::High;
    img.alpha = 0.5f;
    Hasher a;
    hash_image(a, img);
    Hasher b;
    b.write_u64(img.data.id());
    b.write_u8(0);
    b.write_u32(1);
    b.write_u32(1);
    b.write_u8(1);
    b.write_u8(2);
    b.write_u8(2);
    b.write_f32(0.5f);
    EXPECT_EQ(a.finish(), b.finish());
    const ImageKey k = image_key(img);
    EXPECT_EQ(k.id, img.data.id());
    EXPECT_EQ(k.words, (std::array<std::uint32_t, 7>{0, 1, 1, 1, 2, 2, 0x3f000000u}));
}

TEST(Fingerprint, HasherStartsAtTheSeedAndFoldsPairsWithTheConstant) {
    EXPECT_EQ(Hasher{}.finish(), 0x082efa98ec4e6c89ull);
    EXPECT_EQ(SEMILLA, 0x082efa98ec4e6c89ull);
    EXPECT_EQ(PLIEGUE, 0xc0ac29b7c97c50ddull);

    Hasher one;
    one.write_u32(7);
    EXPECT_EQ(one.finish(), fold(7 ^ SEMILLA, 0 ^ PLIEGUE));

    Hasher two;
    two.write_u8(1);
    two.write_u64(2);
    EXPECT_EQ(two.finish(), fold(1 ^ SEMILLA, 2 ^ PLIEGUE));

    // A third value folds the full buffer first, then stays alone in it.
    Hasher three;
    three.write_u8(1);
    three.write_u16(2);
    three.write_f32(1.0f);
    const std::uint64_t acc = fold(1 ^ SEMILLA, 2 ^ PLIEGUE);
    EXPECT_EQ(three.finish(), fold(std::bit_cast<std::uint32_t>(1.0f) ^ acc, PLIEGUE));
}

Scene one_rect(double tx, double ty) {
    Scene s;
    s.fill(FillRule::NonZero, Affine::translate(tx, ty), Color{1, 0, 0, 1}, std::nullopt,
           Rect{0, 0, 10, 10});
    return s;
}

TEST(Fingerprint, EmptySceneIsStableAndOnePathChangesIt) {
    const Scene empty;
    const auto a = huella_escena(empty);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, huella_escena(Scene{}));
    EXPECT_NE(a, huella_escena(one_rect(0, 0)));
    // Reset returns to the empty fingerprint.
    Scene s = one_rect(0, 0);
    s.reset();
    EXPECT_EQ(huella_escena(s), a);
}

TEST(Fingerprint, EmptySceneStreamsHaveTheSeed) {
    const auto streams = huella_por_tramo(Scene{});
    const char* names[] = {"path_tags", "path_data",  "draw_tags",
                           "draw_data", "transforms", "resources"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(streams[i].first, names[i]);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(streams[i].second, SEMILLA) << names[i];
    // The resources write their counts, so even empty they differ from the seed.
    EXPECT_NE(streams[5].second, SEMILLA);
}

TEST(Fingerprint, TranslationOnlyChangeAltersOnlyTheTransformsStream) {
    const Scene a = one_rect(5, 5), b = one_rect(6, 5);
    EXPECT_NE(huella_escena(a), huella_escena(b));
    const auto ta = huella_por_tramo(a), tb = huella_por_tramo(b);
    for (std::size_t i = 0; i < 6; ++i) {
        if (ta[i].first == "transforms")
            EXPECT_NE(ta[i].second, tb[i].second);
        else
            EXPECT_EQ(ta[i].second, tb[i].second) << ta[i].first;
    }
    // Path coordinates stay local: both scenes hold the same square.
    EXPECT_EQ(coords_de_paths(a), coords_de_paths(b));
    const auto coords = coords_de_paths(a);
    ASSERT_EQ(coords.size(), 8u);
    EXPECT_EQ(coords[2], 10.0f);
}

TEST(Fingerprint, ColourChangeShowsInDrawData) {
    Scene a = one_rect(0, 0), b;
    b.fill(FillRule::NonZero, Affine::translate(0, 0), Color{0, 1, 0, 1}, std::nullopt,
           Rect{0, 0, 10, 10});
    const auto ta = huella_por_tramo(a), tb = huella_por_tramo(b);
    EXPECT_NE(ta[3].second, tb[3].second);
    EXPECT_EQ(ta[4].second, tb[4].second);
    EXPECT_NE(huella_escena(a), huella_escena(b));
}

}  // namespace
}  // namespace orvane_raster::huella
