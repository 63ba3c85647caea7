#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// One triangle over the whole target; uv (0, 0) is the top-left corner.
layout(location = 0) out vec2 uv;

void main() {
    vec2 p = vec2(PG_VERTEX_INDEX == 1 ? 3.0 : -1.0, PG_VERTEX_INDEX == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
