#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// Six vertices a record: the record's pixel box as two triangles. The record index goes to the
// fragment stage, which finds everything else in the storage buffers.
struct Record {
    ivec4 box;   // x, y, width, height in target pixels
    uvec4 what;  // first segment, segment count, paint, flags
    uvec4 aux;   // coverage rows or mask position
};
layout(std430, PG_BIND(0, 0)) readonly buffer Records { Record records[]; };
layout(std140, PG_BIND(0, 7)) uniform Target { vec4 target; };  // width, height
layout(location = 0) flat out uint index;

void main() {
    index = uint(PG_VERTEX_INDEX) / 6u;
    uint corner = uint(PG_VERTEX_INDEX) % 6u;
    ivec4 b = records[index].box;
    bool right = corner == 1u || corner == 2u || corner == 4u;
    bool bottom = corner == 2u || corner == 4u || corner == 5u;
    vec2 p = vec2(float(right ? b.x + b.z : b.x), float(bottom ? b.y + b.w : b.y));
    gl_Position = vec4(p.x / target.x * 2.0 - 1.0, 1.0 - p.y / target.y * 2.0, 0.0, 1.0);
}
