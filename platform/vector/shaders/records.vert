#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// Six vertices a record: the record's pixel box as two triangles. Where its coverage lies and
// its paint go to the fragment stage as flat values, read once a vertex instead of once a pixel.
struct Record {
    ivec4 box;   // x, y, width, height in target pixels
    uvec4 what;  // -, -, paint, kind
    uvec4 aux;   // mask position
};
struct Paint {
    uvec4 head;
    vec4 color;
    vec4 p0;
    vec4 p1;
    vec4 m0;
    vec4 m1;
};
layout(std430, PG_BIND(0, 0)) readonly buffer Records { Record records[]; };
layout(std430, PG_BIND(0, 3)) readonly buffer Paints { Paint paints[]; };
// Width, height, and where the mask texture holds a fully covered texel.
layout(std140, PG_BIND(0, 7)) uniform Target { vec4 target; };
const uint BOX = 1u;
layout(location = 0) flat out ivec4 v_mask;
layout(location = 1) flat out ivec2 v_corner;
layout(location = 3) flat out uvec4 v_head;
layout(location = 4) flat out vec4 v_color;
layout(location = 5) flat out vec4 v_p0;
layout(location = 6) flat out vec4 v_p1;
layout(location = 7) flat out vec4 v_m0;
layout(location = 8) flat out vec4 v_m1;

void main() {
    uint index = uint(PG_VERTEX_INDEX) / 6u;
    uint corner = uint(PG_VERTEX_INDEX) % 6u;
    Record r = records[index];
    Paint p = paints[r.what.z];
    // Boxes read one fully covered texel, anything else its mask from the box's corner.
    bool box = (r.what.w & 15u) == BOX;
    v_mask = box ? ivec4(ivec2(target.zw), 0, 0) : ivec4(ivec2(r.aux.xy), 1, 0);
    v_corner = r.box.xy;
    v_head = p.head;
    v_color = p.color;
    v_p0 = p.p0;
    v_p1 = p.p1;
    v_m0 = p.m0;
    v_m1 = p.m1;
    ivec4 b = r.box;
    bool right = corner == 1u || corner == 2u || corner == 4u;
    bool bottom = corner == 2u || corner == 4u || corner == 5u;
    vec2 q = vec2(float(right ? b.x + b.z : b.x), float(bottom ? b.y + b.w : b.y));
    gl_Position = vec4(q.x / target.x * 2.0 - 1.0, 1.0 - q.y / target.y * 2.0, 0.0, 1.0);
}
