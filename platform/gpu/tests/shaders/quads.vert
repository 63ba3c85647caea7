#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// One pixel-space rectangle per six vertices, read from a storage buffer.
struct Quad {
    vec4 rect;   // x0, y0, x1, y1 in pixels
    vec4 color;  // premultiplied
};
layout(std430, PG_BIND(0, 0)) readonly buffer Quads { Quad quads[]; };
layout(std140, PG_BIND(0, 1)) uniform Target { vec2 size; };
layout(location = 0) flat out uint index;

void main() {
    index = uint(PG_VERTEX_INDEX) / 6u;
    uint corner = uint(PG_VERTEX_INDEX) % 6u;
    vec4 r = quads[index].rect;
    bool right = corner == 1u || corner == 2u || corner == 4u;
    bool bottom = corner == 2u || corner == 4u || corner == 5u;
    vec2 p = vec2(right ? r.z : r.x, bottom ? r.w : r.y);
    gl_Position = vec4(p.x / size.x * 2.0 - 1.0, 1.0 - p.y / size.y * 2.0, 0.0, 1.0);
}
