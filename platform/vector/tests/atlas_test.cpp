// The shelf atlas's CPU copy: rows are held as far down as something was placed, and every
// band it hands out for upload lies within what it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../src/atlas.hpp"

using platform::vector::ShelfAtlas;

TEST(ShelfAtlas, WrittenPixelsAndZerosAroundThem) {
    ShelfAtlas a(64, 1);
    const std::vector<std::uint8_t> glyph(3 * 2, 200);
    auto at = a.place(3, 2);
    ASSERT_TRUE(at);
    a.write(at->first, at->second, 3, 2, glyph.data(), 3);
    auto dirty = a.take_dirty();
    ASSERT_TRUE(dirty);
    EXPECT_EQ(*dirty, std::make_pair(0, 2));
    EXPECT_EQ(a.row(1)[2], 200);
    EXPECT_EQ(a.row(1)[3], 0);
    EXPECT_FALSE(a.take_dirty());
}

TEST(ShelfAtlas, EverythingPlacedGoesUpAgainWithinWhatIsHeld) {
    // Shelves taller than what was written in them, and one that ends at the last row.
    for (int bpp : {1, 4}) {
        ShelfAtlas a(16, bpp);
        const std::vector<std::uint8_t> px(16 * 16 * bpp, 7);
        auto first = a.place(4, 6);
        ASSERT_TRUE(first);
        a.write(first->first, first->second, 4, 2, px.data(), 4 * bpp);
        auto last = a.place(16, 9);
        ASSERT_TRUE(last);
        a.write(last->first, last->second, 16, 9, px.data(), 16 * bpp);
        a.take_dirty();
        a.mark_all_dirty();
        auto dirty = a.take_dirty();
        ASSERT_TRUE(dirty);
        EXPECT_EQ(dirty->first, 0);
        EXPECT_EQ(dirty->second, 16);  // never past the square, though the shelves reach 17
        // Every row of the band reads back: the written rows, and zeros where the first shelf
        // was left short (rows 2 to 6, its gap included).
        for (int y = dirty->first; y < dirty->second; ++y) {
            const int want = (y < 2 || y >= 7) ? 7 : 0;
            EXPECT_EQ(a.row(y)[0], want) << "fila " << y;
            EXPECT_EQ(a.row(y)[16 * bpp - 1], y >= 7 ? 7 : 0) << "fila " << y;
        }
    }
}

TEST(ShelfAtlas, NothingToUploadBeforeAnyWrite) {
    ShelfAtlas a(32, 1);
    ASSERT_TRUE(a.place(5, 5));
    a.mark_all_dirty();
    EXPECT_FALSE(a.take_dirty());
}
