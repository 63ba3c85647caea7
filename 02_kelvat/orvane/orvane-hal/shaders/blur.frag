#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// One direction of a separable Gaussian blur; all four channels alike.
PG_TEXTURE2D(0, 0, 1, src);
PG_SAMPLER(0, 1, smp);
layout(PG_BIND(0, 2)) uniform Blur {
    vec2 direction;
    vec2 pixel;
    float sigma;
    float radius;
    vec2 pad;
} u;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

void main() {
    vec2 paso = u.direction * u.pixel;
    int r = int(u.radius);
    vec4 suma = vec4(0.0);
    float pesos = 0.0;
    for (int i = -r; i <= r; ++i) {
        float w = exp(-float(i * i) / (2.0 * u.sigma * u.sigma));
        suma += w * texture(PG_SAMPLER2D(src, smp), uv + paso * float(i));
        pesos += w;
    }
    color = suma / pesos;
}
