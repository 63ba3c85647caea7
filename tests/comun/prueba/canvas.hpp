#pragma once
// A scene drawn on the CPU reference rasteriser, for the tests that look at pixels the fake
// GPU does not draw.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform_vector/rasteriser.hpp"

namespace prueba {

using Rgba = std::array<int, 4>;

struct Canvas {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    Rgba at(int x, int y) const {
        const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool operator==(const Canvas&) const = default;
};

// On a transparent canvas of w × h pixels, RGBA order.
inline Canvas draw_on_cpu(const platform::vector::Scene& s, int w, int h) {
    namespace pv = platform::vector;
    Canvas c{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    pv::Rasteriser r;
    auto res = r.render(
        s,
        {c.px.data(), std::uint32_t(w), std::uint32_t(h), std::size_t(w) * 4, pv::PixelOrder::Rgba},
        pv::Color{0, 0, 0, 0});
    EXPECT_TRUE(res.has_value()) << (res ? "" : res.error().message());
    return c;
}

}  // namespace prueba
