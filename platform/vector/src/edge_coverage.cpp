#include "edge_coverage.hpp"

#include <algorithm>
#include <cmath>

namespace platform::vector::edge_coverage {

namespace {

using tiles::Segment;

bool inside(float w, bool even_odd) {
    const long n = std::lround(std::fabs(w));
    return even_odd ? (n & 1) == 1 : n != 0;
}

std::uint8_t byte(float c) {
    return std::uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Where pieces cross: the covered share of each sample line, exactly along it, from the winding
// at the tile's left edge and the crossings sorted within the pixel.
float exact(const tiles::Record& r, const tiles::Buffers& b, int x, int y, bool even_odd) {
    using tiles::SUBROWS;
    const float px = float(x);
    float total = 0.0f;
    for (int k = 0; k < SUBROWS; ++k) {
        const float sy = float(y) + (float(k) + 0.5f) / float(SUBROWS);
        float w = b.rows[r.aux1 + std::size_t((y - r.y) * SUBROWS + k)];
        float xs[8], ds[8];
        int n = 0;
        for (std::uint32_t i = 0; i < r.segment_count; ++i) {
            const Segment& s = b.segments[r.first_segment + i];
            if (sy < std::min(s.y0, s.y1) || sy >= std::max(s.y0, s.y1)) continue;
            const float sx = s.x0 + (sy - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
            const float d = s.y1 > s.y0 ? 1.0f : -1.0f;
            if (sx <= px) {
                w += d;
            } else if (sx < px + 1.0f && n < 8) {
                int j = n;
                while (j > 0 && xs[j - 1] > sx) {
                    xs[j] = xs[j - 1];
                    ds[j] = ds[j - 1];
                    --j;
                }
                xs[j] = sx;
                ds[j] = d;
                ++n;
            }
        }
        float from = px, covered = 0.0f;
        for (int j = 0; j < n; ++j) {
            if (inside(w, even_odd)) covered += xs[j] - from;
            w += ds[j];
            from = xs[j];
        }
        if (inside(w, even_odd)) covered += px + 1.0f - from;
        total += covered;
    }
    return total / float(SUBROWS);
}

}  // namespace

void tile(const tiles::Record& r, const tiles::Buffers& b, std::uint8_t* dst, std::size_t stride) {
    const bool even_odd = (r.flags & tiles::kind::EVEN_ODD) != 0;
    if (r.flags & tiles::kind::EXACT) {
        for (int j = 0; j < r.h; ++j)
            for (int i = 0; i < r.w; ++i)
                dst[std::size_t(j) * stride + i] = byte(exact(r, b, r.x + i, r.y + j, even_odd));
        return;
    }
    // Each piece adds its exact area to the cells it crosses and its full height to the cells
    // right of it; a running sum along each row, from the value carried into the tile, gives
    // every pixel's signed covered area.
    constexpr int W = tiles::TILE_W;
    float acc[tiles::TILE_H][W + 2] = {};
    const Segment* segs = b.segments.data() + r.first_segment;
    for (std::uint32_t k = 0; k < r.segment_count; ++k) {
        const Segment& s = segs[k];
        const float dir = s.y1 > s.y0 ? 1.0f : -1.0f;
        const float ylo = std::min(s.y0, s.y1), yhi = std::max(s.y0, s.y1);
        const float dxdy = (s.x1 - s.x0) / (s.y1 - s.y0);
        const int j0 = std::max(0, int(std::floor(ylo)) - r.y);
        const int j1 = std::min(r.h, int(std::ceil(yhi)) - r.y);
        for (int j = j0; j < j1; ++j) {
            const float ya = std::max(ylo, float(r.y + j)), yb = std::min(yhi, float(r.y + j + 1));
            if (yb <= ya) continue;
            const float d = dir * (yb - ya);
            // The piece's ends in this row, relative to the record's left edge.
            float xa = s.x0 + (ya - s.y0) * dxdy - float(r.x);
            float xb = s.x0 + (yb - s.y0) * dxdy - float(r.x);
            if (xa > xb) std::swap(xa, xb);
            float* a = acc[j];
            // Cells are 0 .. W, the last one right of the record (it is not read); anything
            // left of the record counts as its first cell's left edge.
            auto add = [&](int i, float v) { a[std::clamp(i, 0, W + 1)] += v; };
            if (xb <= 0.0f) {
                add(0, d);
                continue;
            }
            xa = std::max(xa, 0.0f);
            const float fa = std::floor(xa);
            const int ia = int(fa);
            const int ib = int(std::ceil(xb));
            if (ib <= ia + 1) {
                const float mid = 0.5f * (xa + xb) - fa;
                add(ia, d * (1.0f - mid));
                add(ia + 1, d * mid);
            } else {
                const float inv = 1.0f / (xb - xa);
                const float fxa = xa - fa;
                const float a0 = 0.5f * inv * (1.0f - fxa) * (1.0f - fxa);
                const float fxb = xb - float(ib) + 1.0f;
                const float am = 0.5f * inv * fxb * fxb;
                add(ia, d * a0);
                if (ib == ia + 2) {
                    add(ia + 1, d * (1.0f - a0 - am));
                } else {
                    const float a1 = inv * (1.5f - fxa);
                    add(ia + 1, d * (a1 - a0));
                    for (int i = ia + 2; i < ib - 1; ++i) add(i, d * inv);
                    const float a2 = a1 + float(ib - ia - 3) * inv;
                    add(ib - 1, d * (1.0f - a2 - am));
                }
                add(ib, d * am);
            }
        }
    }
    for (int j = 0; j < r.h; ++j) {
        float sum = b.rows[r.aux0 + std::size_t(j)];
        std::uint8_t* out = dst + std::size_t(j) * stride;
        for (int i = 0; i < r.w; ++i) {
            sum += acc[j][i];
            const float v = std::fabs(sum);
            float cov;
            if (even_odd) {
                const float e = std::fmod(v, 2.0f);
                cov = e > 1.0f ? 2.0f - e : e;
            } else {
                cov = std::min(v, 1.0f);
            }
            out[i] = byte(cov);
        }
    }
}

void group(const tiles::Record& g, const tiles::Buffers& b, std::uint8_t* dst, std::size_t stride) {
    for (int j = 0; j < g.h; ++j) std::fill_n(dst + std::size_t(j) * stride, g.w, std::uint8_t(0));
    for (std::uint32_t k = 0; k < g.segment_count; ++k) {
        const tiles::Record& p = b.parts[g.first_segment + k];
        std::uint8_t* at = dst + std::size_t(p.y - g.y) * stride + std::size_t(p.x - g.x);
        if ((p.flags & 15u) == tiles::kind::BOX) {
            for (int j = 0; j < p.h; ++j)
                std::fill_n(at + std::size_t(j) * stride, p.w, std::uint8_t(255));
        } else {
            tile(p, b, at, stride);
        }
    }
}

std::pair<int, int> Shelves::place(int w, int h) {
    // A shelf is taken when it is tall enough without wasting more than half of itself.
    for (Shelf& s : shelves_) {
        if (h <= s.h && 2 * h >= s.h && s.x + w <= width_) {
            const auto at = std::make_pair(s.x, s.y);
            s.x += w;
            return at;
        }
    }
    shelves_.push_back({bottom_, h, w});
    const auto at = std::make_pair(0, bottom_);
    bottom_ += h;
    return at;
}

}  // namespace platform::vector::edge_coverage
