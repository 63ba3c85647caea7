#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// Reads what an earlier dispatch wrote: out = 2 * in + 1.
layout(local_size_x = 64) in;
layout(std430, PG_BIND(0, 0)) readonly buffer In { uint given[]; };
layout(std430, PG_BIND(0, 1)) writeonly buffer Out { uint doubled[]; };

void main() {
    uint i = gl_GlobalInvocationID.x;
    doubled[i] = given[i] * 2u + 1u;
}
