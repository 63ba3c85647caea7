#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
struct Quad {
    vec4 rect;
    vec4 color;
};
layout(std430, PG_BIND(0, 0)) readonly buffer Quads { Quad quads[]; };
layout(location = 0) flat in uint index;
layout(location = 0) out vec4 color;

void main() {
    color = quads[index].color;
}
