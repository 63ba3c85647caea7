#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// One invocation per pixel of a 16-pixel-wide image: a value into the buffer at the pixel's
// index, and a colour made of its position into the image.
layout(local_size_x = 8, local_size_y = 4) in;
layout(std140, PG_BIND(0, 0)) uniform Params {
    uint base;
    uint step;
};
layout(std430, PG_BIND(0, 1)) writeonly buffer Values { uint values[]; };
layout(PG_BIND(0, 2), rgba8) writeonly uniform image2D image;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    uint i = p.y * 16u + p.x;
    values[i] = base + i * step;
    imageStore(image, ivec2(p), vec4(float(p.x * 17u), float(p.y * 32u), float(base), 255.0) / 255.0);
}
