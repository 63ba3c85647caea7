#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// The whole source stretched onto a rectangle given in normalised device coordinates.
layout(PG_BIND(0, 2)) uniform Rect {
    vec4 ndc;  // x0, y0 (upper left), x1, y1 (lower right)
} u;
layout(location = 0) out vec2 uv;

const vec2 ESQUINAS[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0),
                                 vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
    vec2 q = ESQUINAS[PG_VERTEX_INDEX];
    gl_Position = vec4(u.ndc.x + (u.ndc.z - u.ndc.x) * q.x, u.ndc.y + (u.ndc.w - u.ndc.y) * q.y,
                       0.0, 1.0);
    uv = q;
}
