#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
PG_TEXTURE2D(0, 0, 1, src);
PG_SAMPLER(0, 1, smp);
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void main() {
    color = texture(PG_SAMPLER2D(src, smp), uv);
}
