#include "shadow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "cursor.hpp"

namespace platform::vector::detail {

namespace {

// A table of erf for the box shadows: two lookups a pixel instead of two calls.
class ErfTable {
  public:
    ErfTable() {
        for (int i = 0; i < N; ++i) t_[i] = static_cast<float>(std::erf(LO + i * STEP));
    }
    float operator()(double x) const {
        const double p = (x - LO) / STEP;
        if (p <= 0.0) return -1.0f;
        if (p >= N - 1) return 1.0f;
        const int i = static_cast<int>(p);
        const float f = static_cast<float>(p - i);
        return t_[i] + (t_[i + 1] - t_[i]) * f;
    }

  private:
    static constexpr int N = 4097;
    static constexpr double LO = -4.0;
    static constexpr double STEP = 8.0 / (N - 1);
    std::array<float, N> t_;
};

const ErfTable& erf_table() {
    static const ErfTable t;
    return t;
}

// The Gaussian blur of a rounded rectangle. Blurring is separable for a rectangle; a rounded
// one is cut into horizontal slices (the straight middle band and half-pixel slices across the
// rounded ends), each a rectangle blurred separably, and their blurs are summed.
struct BlurredRRect {
    geom::Rect r;
    double rad = 0.0;  // limited to half the smaller side
    double k = 0.0;    // 1 / (σ·√2)
    // Slice s covers distances [edge[s], edge[s + 1]] from the top and from the bottom edge,
    // and is narrower than the rectangle by inset[s] on each side.
    std::vector<double> edge, inset;
    const ErfTable* erf;

    BlurredRRect(const geom::Rect& rect, double radius, double sigma)
        : r(rect.abs()), erf(&erf_table()) {
        rad = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0,
                         std::min(r.width(), r.height()) * 0.5);
        k = 1.0 / (std::max(sigma, 1e-3) * std::numbers::sqrt2);
        const std::size_t n =
            rad > 0.0 ? std::min<std::size_t>(64, static_cast<std::size_t>(std::ceil(rad * 2.0)))
                      : 0;
        for (std::size_t s = 0; s <= n; ++s)
            edge.push_back(rad * static_cast<double>(s) / static_cast<double>(n));
        for (std::size_t s = 0; s < n; ++s) {
            const double m = rad - (edge[s] + edge[s + 1]) * 0.5;
            inset.push_back(rad - std::sqrt(std::max(0.0, rad * rad - m * m)));
        }
    }
    std::size_t slices() const { return inset.size(); }

    // Share of a Gaussian centred at 0 that falls in [lo, hi].
    float share(double lo, double hi) const {
        return static_cast<float>(0.5 * ((*erf)(k * hi) - (*erf)(k * lo)));
    }
    // Horizontal factor of the straight band and of slice s at local x.
    float across(double x) const { return share(r.x0 - x, r.x1 - x); }
    float across(std::size_t s, double x) const {
        return share(r.x0 + inset[s] - x, r.x1 - inset[s] - x);
    }
    // Vertical weight of the straight band and of slice s (top and bottom) at local y.
    float band(double y) const { return share(r.y0 + rad - y, r.y1 - rad - y); }
    float down(std::size_t s, double y) const {
        return share(r.y0 + edge[s] - y, r.y0 + edge[s + 1] - y) +
               share(r.y1 - edge[s + 1] - y, r.y1 - edge[s] - y);
    }

    float alpha(double x, double y) const {
        float v = band(y) * across(x);
        for (std::size_t s = 0; s < slices(); ++s) v += down(s, y) * across(s, x);
        return v;
    }
};

// The blur at the given local column and row positions (an axis-aligned transform): the
// factors are computed once a column and once a row, and only pixels near the rounded corners
// sum the slices.
void blurred_rrect_mask(const BlurredRRect& b, const std::vector<double>& lx,
                        const std::vector<double>& ly, unsigned char* data, std::size_t stride) {
    const std::size_t w = lx.size(), h = ly.size(), n = b.slices();
    std::vector<float> hmid(w), band(h), total(h), hk(n * w), wk(n * h);
    for (std::size_t i = 0; i < w; ++i) hmid[i] = b.across(lx[i]);
    for (std::size_t j = 0; j < h; ++j) band[j] = total[j] = b.band(ly[j]);
    std::vector<bool> plain_col(w, true);
    for (std::size_t s = 0; s < n; ++s) {
        for (std::size_t i = 0; i < w; ++i) {
            hk[s * w + i] = b.across(s, lx[i]);
            if (std::fabs(hk[s * w + i] - hmid[i]) > 1e-4f) plain_col[i] = false;
        }
        for (std::size_t j = 0; j < h; ++j) {
            wk[s * h + j] = b.down(s, ly[j]);
            total[j] += wk[s * h + j];
        }
    }
    for (std::size_t j = 0; j < h; ++j) {
        unsigned char* out = data + j * stride;
        bool sliced = false;
        for (std::size_t s = 0; s < n && !sliced; ++s) sliced = wk[s * h + j] > 1e-5f;
        for (std::size_t i = 0; i < w; ++i) {
            float v;
            if (!sliced || plain_col[i]) {
                v = total[j] * hmid[i];
            } else {
                v = band[j] * hmid[i];
                for (std::size_t s = 0; s < n; ++s) v += wk[s * h + j] * hk[s * w + i];
            }
            out[i] = static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    }
}

}  // namespace

std::optional<ShadowBox> shadow_box(const geom::Affine& ctm, const geom::Rect& rect, double std_dev,
                                    const geom::Rect& bounds, int max_side) {
    if (!usable(ctm)) return std::nullopt;
    const double sd = std::isfinite(std_dev) ? std::fabs(std_dev) : 0.0;
    const double margin = 3.0 * sd + 1.0;
    const geom::Rect area = rect.abs().inflate(margin, margin);
    const geom::Point corners[4] = {ctm.apply({area.x0, area.y0}), ctm.apply({area.x1, area.y0}),
                                    ctm.apply({area.x1, area.y1}), ctm.apply({area.x0, area.y1})};
    geom::Rect dev{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const auto& p : corners) dev = dev.union_with({p.x, p.y, p.x, p.y});
    dev = dev.intersect(bounds);
    if (dev.is_empty()) return std::nullopt;
    const int x0 = static_cast<int>(std::floor(dev.x0)), y0 = static_cast<int>(std::floor(dev.y0));
    const int x1 = static_cast<int>(std::ceil(dev.x1)), y1 = static_cast<int>(std::ceil(dev.y1));
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w > max_side || h > max_side) return std::nullopt;
    return ShadowBox{x0, y0, w, h};
}

void shadow_fill(const ShadowBox& box, const geom::Affine& ctm, const geom::Rect& rect,
                 double radius, double std_dev, std::uint8_t* data, std::size_t stride) {
    const double sd = std::isfinite(std_dev) ? std::fabs(std_dev) : 0.0;
    const BlurredRRect shape(rect, radius, sd);
    const geom::Affine inv = *ctm.inverse();
    const int x0 = box.x0, y0 = box.y0, w = box.w, h = box.h;
    if (ctm.b == 0.0 && ctm.c == 0.0) {
        std::vector<double> lx(static_cast<std::size_t>(w)), ly(static_cast<std::size_t>(h));
        for (int i = 0; i < w; ++i)
            lx[static_cast<std::size_t>(i)] = inv.a * (x0 + i + 0.5) + inv.e;
        for (int j = 0; j < h; ++j)
            ly[static_cast<std::size_t>(j)] = inv.d * (y0 + j + 0.5) + inv.f;
        blurred_rrect_mask(shape, lx, ly, data, stride);
        return;
    }
    for (int j = 0; j < h; ++j) {
        std::uint8_t* row = data + static_cast<std::size_t>(j) * stride;
        for (int i = 0; i < w; ++i) {
            const geom::Point p = inv.apply({x0 + i + 0.5, y0 + j + 0.5});
            const float a = std::clamp(shape.alpha(p.x, p.y), 0.0f, 1.0f);
            row[i] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
        }
    }
}

}  // namespace platform::vector::detail
