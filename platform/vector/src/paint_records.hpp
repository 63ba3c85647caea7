#pragma once
// The paint and colour-stop records the GPU renderer's shaders read (std430), and the kinds of
// paint they tell apart.
#include <cstdint>

#include "platform_geom/geom.hpp"

namespace platform::vector::gpu_frame {

namespace paint_kind {
constexpr std::uint32_t SOLID = 0, LINEAR = 1, RADIAL = 2, SWEEP = 3, IMAGE = 4, COMPOSITE = 6,
                        COPY = 7, REPLACE = 8, COMPOSITE_OVER = 9;
}

// std430 records of the shaders.
struct PaintRecord {
    std::uint32_t head[4] = {0, 0, 0, 0};
    float color[4] = {0, 0, 0, 0};
    float p0[4] = {0, 0, 0, 0};
    float p1[4] = {0, 0, 0, 0};
    float m0[4] = {1, 0, 0, 1};
    float m1[4] = {0, 0, 0, 0};
};
static_assert(sizeof(PaintRecord) == 96);

struct StopRecord {
    float color[4];
    float offset[4];
};

// The paint's map from pixels back to brush space.
inline void set_inverse(PaintRecord& p, const geom::Affine& inv) {
    p.m0[0] = float(inv.a);
    p.m0[1] = float(inv.b);
    p.m0[2] = float(inv.c);
    p.m0[3] = float(inv.d);
    p.m1[0] = float(inv.e);
    p.m1[1] = float(inv.f);
}

}  // namespace platform::vector::gpu_frame
