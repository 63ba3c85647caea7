#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// A 4 x 5 colour matrix on the colour as stored (no un-premultiplying), clamped to 0..1.
PG_TEXTURE2D(0, 0, 1, src);
PG_SAMPLER(0, 1, smp);
layout(PG_BIND(0, 2)) uniform Matriz {
    vec4 r;
    vec4 g;
    vec4 b;
    vec4 a;
    vec4 bias;
} m;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void main() {
    vec4 c = texture(PG_SAMPLER2D(src, smp), uv);
    color = clamp(vec4(dot(m.r, c), dot(m.g, c), dot(m.b, c), dot(m.a, c)) + m.bias, 0.0, 1.0);
}
