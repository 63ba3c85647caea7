#version 450
#extension GL_GOOGLE_include_directive : require
#include "platform_gpu.glsl"
// A record's pixel painted (a brush, a layer to composite, or a copy) times its coverage. The
// coverage of edge tiles, glyphs and shadows is read from the mask texture, where the CPU put
// it; boxes are wholly covered. Compiled once per PAINT (P_SOLID, P_GRADIENT, P_IMAGE,
// P_LAYER_OVER, P_LAYER_BLEND, P_COPY, P_REPLACE) and MASKED (0: boxes only, no coverage read;
// 1: any record, boxes reading a fully covered texel).
#define P_SOLID 0
#define P_GRADIENT 1
#define P_IMAGE 2
#define P_LAYER_OVER 3
#define P_LAYER_BLEND 4
#define P_COPY 5
#define P_REPLACE 6
struct Paint {
    uvec4 head;  // kind, extend / quality / blend word, first stop, stop count
    vec4 color;
    vec4 p0;
    vec4 p1;
    vec4 m0;  // pixel space to brush space: a, b, c, d
    vec4 m1;  // e, f
};
struct Stop {
    vec4 color;  // straight
    vec4 offset;
};
layout(std430, PG_BIND(0, 4)) readonly buffer Stops { Stop stops[]; };
PG_TEXTURE2D(0, 5, 8, images);  // premultiplied rgba
PG_TEXTURE2D(0, 6, 8, masks);   // coverage
PG_SAMPLER(0, 8, nearest);
PG_TEXTURE2D(0, 9, 8, source);     // a layer, or what is copied
PG_TEXTURE2D(0, 10, 8, backdrop);  // what lies under a layer
layout(location = 0) flat in ivec4 v_mask;  // mask position of the box's corner, and 1 or 0
                                            // when every pixel reads that one texel
layout(location = 1) flat in ivec2 v_corner;
layout(location = 3) flat in uvec4 v_head;
layout(location = 4) flat in vec4 v_color;
layout(location = 5) flat in vec4 v_p0;
layout(location = 6) flat in vec4 v_p1;
layout(location = 7) flat in vec4 v_m0;
layout(location = 8) flat in vec4 v_m1;
layout(location = 0) out vec4 result;

const uint SOLID = 0u, LINEAR = 1u, RADIAL = 2u, SWEEP = 3u, IMAGE = 4u,
           COMPOSITE = 6u, COPY = 7u, REPLACE = 8u, COMPOSITE_OVER = 9u;
const uint LUMINANCE_MASK = 0x10000u;
const float PI = 3.14159265358979;

// A software device pays for every texture read a stage holds, taken or not, so box-only
// draws get a stage without one.
float coverage(ivec2 pixel) {
#if MASKED
    return texelFetch(PG_SAMPLER2D(masks, nearest), v_mask.xy + (pixel - v_corner) * v_mask.z, 0)
        .r;
#else
    return 1.0;
#endif
}

#if PAINT == P_GRADIENT || PAINT == P_IMAGE
// ---- brushes --------------------------------------------------------------------------

float extend(float t, uint mode) {
    if (mode == 1u) return t - floor(t);
    if (mode == 2u) {
        float u = t - 2.0 * floor(t * 0.5);
        return u <= 1.0 ? u : 2.0 - u;
    }
    return clamp(t, 0.0, 1.0);
}

int extend_index(int i, int n, uint mode) {
    if (mode == 1u) {
        int m = i % n;
        return m < 0 ? m + n : m;
    }
    if (mode == 2u) {
        int period = 2 * n;
        int m = i % period;
        if (m < 0) m += period;
        return m < n ? m : period - 1 - m;
    }
    return clamp(i, 0, n - 1);
}

vec4 premultiply(vec4 c) {
    return vec4(c.rgb * c.a, c.a);
}

// Straight colours interpolated between the stops, then premultiplied.
vec4 ramp(uint first, uint count, float t) {
    if (t <= stops[first].offset.x) return premultiply(stops[first].color);
    for (uint i = 1u; i < count; ++i) {
        Stop b = stops[first + i];
        if (t <= b.offset.x) {
            Stop a = stops[first + i - 1u];
            float span = b.offset.x - a.offset.x;
            float f = span > 0.0 ? clamp((t - a.offset.x) / span, 0.0, 1.0) : 1.0;
            return premultiply(mix(a.color, b.color, f));
        }
    }
    return premultiply(stops[first + count - 1u].color);
}

vec4 image_texel(vec4 rect, ivec2 i, uint modes) {
    int x = extend_index(i.x, int(rect.z), modes & 3u);
    int y = extend_index(i.y, int(rect.w), (modes >> 2) & 3u);
    return texelFetch(PG_SAMPLER2D(images, nearest), ivec2(rect.xy) + ivec2(x, y), 0);
}

vec4 bilinear(vec4 rect, vec2 q, uint modes) {
    // Weights in 1/128 steps.
    vec2 f = q - 0.5;
    vec2 i = floor(f);
    vec2 w = floor((f - i) * 128.0) / 128.0;
    ivec2 ii = ivec2(i);
    vec4 a = image_texel(rect, ii, modes), b = image_texel(rect, ii + ivec2(1, 0), modes),
         c = image_texel(rect, ii + ivec2(0, 1), modes),
         d = image_texel(rect, ii + ivec2(1, 1), modes);
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// Low: the nearest texel. Medium: bilinear. High: bilinear too where the image is not shrunk
// by more than a quarter; where it is, the mean of bilinear samples spread evenly over the
// pixel, one for each texel the pixel spans along each axis (at most 16), so that a shrunk
// image is averaged instead of picked at points.
vec4 image(Paint pt, vec2 centre) {
    uint modes = pt.head.y;
    uint quality = (modes >> 4) & 3u;
    vec4 rect = pt.p0;
    vec2 ex = pt.m0.xy, ey = pt.m0.zw;  // a pixel step along x and y, in image space
    vec2 q = ex * centre.x + ey * centre.y + pt.m1.xy;
    vec4 c;
    if (quality == 0u) {
        // A point on a texel border takes the texel before it.
        c = image_texel(rect, ivec2(floor(q - 1.0 / 65536.0)), modes);
    } else {
        vec2 span = vec2(length(ex), length(ey));
        ivec2 n = ivec2(1);
        if (quality == 2u) {
            if (span.x >= 4.0 / 3.0) n.x = int(min(ceil(span.x), 16.0));
            if (span.y >= 4.0 / 3.0) n.y = int(min(ceil(span.y), 16.0));
        }
        c = vec4(0.0);
        for (int j = 0; j < n.y; ++j)
            for (int i = 0; i < n.x; ++i) {
                vec2 o = (vec2(i, j) + 0.5) / vec2(n) - 0.5;
                c += bilinear(rect, q + ex * o.x + ey * o.y, modes);
            }
        c /= float(n.x * n.y);
    }
    return c * pt.p1.x;
}

vec4 brush(Paint pt, vec2 centre) {
#if PAINT == P_IMAGE
    return image(pt, centre);
#else
    uint kind = pt.head.x;
    vec2 q = vec2(pt.m0.x * centre.x + pt.m0.z * centre.y + pt.m1.x,
                  pt.m0.y * centre.x + pt.m0.w * centre.y + pt.m1.y);
    if (kind == LINEAR) {
        vec2 d = pt.p0.zw - pt.p0.xy;
        float dd = dot(d, d);
        float t = dd > 0.0 ? dot(q - pt.p0.xy, d) / dd : 0.0;
        return ramp(pt.head.z, pt.head.w, extend(t, pt.head.y));
    }
    if (kind == RADIAL) {
        // The largest t whose circle, of radius r0 + t·(r1 − r0) >= 0, passes through q.
        vec2 c0 = pt.p0.xy;
        float r0 = pt.p0.z;
        vec2 cd = vec2(pt.p0.w, pt.p1.x) - c0;
        float dr = pt.p1.y - r0;
        vec2 pd = q - c0;
        float a = dot(cd, cd) - dr * dr;
        float b = dot(pd, cd) + r0 * dr;
        float c = dot(pd, pd) - r0 * r0;
        float t;
        if (abs(a) < 1e-9) {
            if (abs(b) < 1e-9) return vec4(0.0);
            t = c / (2.0 * b);
            if (r0 + t * dr < 0.0) return vec4(0.0);
        } else {
            float disc = b * b - a * c;
            if (disc < 0.0) return vec4(0.0);
            float sq = sqrt(disc);
            float t1 = (b + sq) / a, t2 = (b - sq) / a;
            float hi = max(t1, t2), lo = min(t1, t2);
            if (r0 + hi * dr >= 0.0)
                t = hi;
            else if (r0 + lo * dr >= 0.0)
                t = lo;
            else
                return vec4(0.0);
        }
        return ramp(pt.head.z, pt.head.w, extend(t, pt.head.y));
    }
    if (kind == SWEEP) {
        float a = atan(q.y - pt.p0.y, q.x - pt.p0.x);
        if (a < 0.0) a += 2.0 * PI;
        float span = pt.p0.w - pt.p0.z;
        float t = span != 0.0 ? (a - pt.p0.z) / span : 0.0;
        return ramp(pt.head.z, pt.head.w, extend(t, pt.head.y));
    }
    return vec4(0.0);
#endif
}

#endif

#if PAINT == P_LAYER_BLEND
// ---- layers ---------------------------------------------------------------------------

float channel_mix(uint m, float cb, float cs) {
    if (m == 1u) return cb * cs;
    if (m == 2u) return cb + cs - cb * cs;
    if (m == 3u) {  // overlay: hard light with the operands swapped
        float t = cb;
        cb = cs;
        cs = t;
        m = 8u;
    }
    if (m == 4u) return min(cb, cs);
    if (m == 5u) return max(cb, cs);
    if (m == 6u) {
        if (cb == 0.0) return 0.0;
        if (cs >= 1.0) return 1.0;
        return min(1.0, cb / (1.0 - cs));
    }
    if (m == 7u) {
        if (cb >= 1.0) return 1.0;
        if (cs <= 0.0) return 0.0;
        return 1.0 - min(1.0, (1.0 - cb) / cs);
    }
    if (m == 8u) {
        if (cs <= 0.5) return cb * 2.0 * cs;
        float s = 2.0 * cs - 1.0;
        return cb + s - cb * s;
    }
    if (m == 9u) {
        if (cs <= 0.5) return cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb);
        float d = cb <= 0.25 ? ((16.0 * cb - 12.0) * cb + 4.0) * cb : sqrt(cb);
        return cb + (2.0 * cs - 1.0) * (d - cb);
    }
    if (m == 10u) return abs(cb - cs);
    if (m == 11u) return cb + cs - 2.0 * cb * cs;
    return cs;
}

float lum(vec3 c) {
    return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}

vec3 clip_color(vec3 c) {
    float l = lum(c);
    float n = min(c.r, min(c.g, c.b));
    float x = max(c.r, max(c.g, c.b));
    if (n < 0.0) c = l + (c - l) * (l / (l - n));
    if (x > 1.0) c = l + (c - l) * ((1.0 - l) / (x - l));
    return c;
}

vec3 set_lum(vec3 c, float l) {
    return clip_color(c + (l - lum(c)));
}

float sat(vec3 c) {
    return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
}

vec3 set_sat(vec3 c, float s) {
    float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b));
    if (mx <= mn) return vec3(0.0);
    return (c - mn) * s / (mx - mn);
}

vec3 rgb_mix(uint m, vec3 cb, vec3 cs) {
    if (m == 12u) return set_lum(set_sat(cs, sat(cb)), lum(cb));
    if (m == 13u) return set_lum(set_sat(cb, sat(cs)), lum(cb));
    if (m == 14u) return set_lum(cs, lum(cb));
    if (m == 15u) return set_lum(cb, lum(cs));
    return vec3(channel_mix(m, cb.r, cs.r), channel_mix(m, cb.g, cs.g), channel_mix(m, cb.b, cs.b));
}

vec4 blend(vec4 src, vec4 dst, uint word) {
    uint m = (word >> 8) & 255u, compose = word & 255u;
    if (m != 0u && src.a > 0.0) {
        vec3 cs = src.rgb / src.a;
        vec3 cb = dst.a > 0.0 ? dst.rgb / dst.a : vec3(0.0);
        vec3 mixed = rgb_mix(m, cb, cs);
        src = vec4(src.a * ((1.0 - dst.a) * cs + dst.a * mixed), src.a);
    }
    float fa = 0.0, fb = 0.0;
    if (compose == 1u) {
        fa = 1.0;
    } else if (compose == 2u) {
        fb = 1.0;
    } else if (compose == 3u) {
        fa = 1.0;
        fb = 1.0 - src.a;
    } else if (compose == 4u) {
        fa = 1.0 - dst.a;
        fb = 1.0;
    } else if (compose == 5u) {
        fa = dst.a;
    } else if (compose == 6u) {
        fb = src.a;
    } else if (compose == 7u) {
        fa = 1.0 - dst.a;
    } else if (compose == 8u) {
        fb = 1.0 - src.a;
    } else if (compose == 9u) {
        fa = dst.a;
        fb = 1.0 - src.a;
    } else if (compose == 10u) {
        fa = 1.0 - dst.a;
        fb = src.a;
    } else if (compose == 11u) {
        fa = 1.0 - dst.a;
        fb = 1.0 - src.a;
    } else if (compose == 12u || compose == 13u) {
        fa = 1.0;
        fb = 1.0;
    }
    return clamp(fa * src + fb * dst, 0.0, 1.0);
}

#endif

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    Paint pt = Paint(v_head, v_color, v_p0, v_p1, v_m0, v_m1);
#if PAINT == P_COPY
    // Boxes only: what lies below a layer copied aside.
    result = texelFetch(PG_SAMPLER2D(source, nearest), pixel, 0);
#elif PAINT == P_REPLACE
    // Boxes only: the base colour, or a layer made transparent.
    result = pt.color;
#else
    float cov = coverage(pixel);
#if PAINT == P_SOLID
    result = pt.color * cov;
#elif PAINT == P_GRADIENT || PAINT == P_IMAGE
    result = brush(pt, vec2(pixel) + 0.5) * cov;
#elif PAINT == P_LAYER_OVER
    result = texelFetch(PG_SAMPLER2D(source, nearest), pixel, 0) * (pt.color.x * cov);
#else
    vec4 s = texelFetch(PG_SAMPLER2D(source, nearest), pixel, 0);
    vec4 d = texelFetch(PG_SAMPLER2D(backdrop, nearest), pixel, 0);
    vec4 res;
    if (pt.head.y == LUMINANCE_MASK) {
        float l = clamp((0.2125 * s.r + 0.7154 * s.g + 0.0721 * s.b) * pt.color.x, 0.0, 1.0);
        res = d * l;
    } else {
        res = blend(s * pt.color.x, d, pt.head.y);
    }
    result = mix(d, res, cov);
#endif
#endif
}
