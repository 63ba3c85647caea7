#pragma once
// Hand-made frames for the painting tests and a small raster to look at the result.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common.hpp"
#include "orvane_compositor/mounted.hpp"
#include "orvane_compositor/paint.hpp"
#include "platform_vector/rasteriser.hpp"
#include "prueba/canvas.hpp"

namespace paint_support {

using namespace orvane_compositor;
namespace pv = platform::vector;
namespace pg = platform::geom;
using prueba::Rgba;

inline const Color RED{1, 0, 0, 1};
inline const Color GREEN{0, 1, 0, 1};
inline const Color BLUE{0, 0, 1, 1};
inline const Color WHITE{1, 1, 1, 1};
inline const Color BLACK{0, 0, 0, 1};
inline const Rgba CLEAR_PX{0, 0, 0, 0};
inline const Rgba RED_PX{255, 0, 0, 255};
inline const Rgba GREEN_PX{0, 255, 0, 255};
inline const Rgba BLUE_PX{0, 0, 255, 255};

// Each node gets layout node = its index and, unless told otherwise, the given rectangle.
struct Frame {
    Mounted<Msg> m;
    orvane_layout::ComputedLayout layout;

    MountedNode<Msg>& add(LayoutRect r, std::size_t end) {
        auto& n = m.nodes.emplace_back();
        n.layout_node = m.nodes.size() - 1;
        n.subtree_end = end;
        layout.insert(n.layout_node, r);
        return n;
    }
    // A node the layout has no rectangle for.
    MountedNode<Msg>& add_unlaid(std::size_t end) {
        auto& n = m.nodes.emplace_back();
        n.layout_node = 1000 + m.nodes.size();
        n.subtree_end = end;
        return n;
    }
    NodeSeq seq() const { return node_seq(m.nodes); }
};

using prueba::Canvas;

inline Canvas raster(const pv::Scene& s, int w, int h) {
    return prueba::draw_on_cpu(s, w, h);
}

inline orvane_text::Typesetter& typesetter() {
    static orvane_text::Typesetter ts;
    return ts;
}

// Paints the whole frame with paint_range and the identity transform.
inline Canvas paint(const Frame& f, int w, int h, std::optional<std::size_t> hover = std::nullopt,
                    std::optional<std::size_t> drop = std::nullopt) {
    pv::Scene s;
    pg::Affine m;
    render::rango::paint_range(s, f.m, f.layout, typesetter(), hover, drop, 0, f.m.nodes.size(), m);
    return raster(s, w, h);
}

inline ::testing::AssertionResult near(Rgba got, Rgba want, int tol = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tol)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << "," << got[1] << "," << got[2] << "," << got[3]
                   << ") want (" << want[0] << "," << want[1] << "," << want[2] << "," << want[3]
                   << ")";
    return ::testing::AssertionSuccess();
}

// An RGBA image of w × h pixels from a function of the pixel.
template <class F>
pv::Image image(std::uint32_t w, std::uint32_t h, F&& colour) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgba c = colour(x, y);
            for (int v : c) px.push_back(static_cast<std::uint8_t>(v));
        }
    pv::Image img;
    img.data = pv::Blob::from_vector(std::move(px));
    img.width = w;
    img.height = h;
    img.quality = pv::ImageQuality::Low;
    return img;
}

}  // namespace paint_support
