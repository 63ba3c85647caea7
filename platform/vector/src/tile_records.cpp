// The tiler's last phase: the records. Each band of tiles is walked left to right with the
// coverage its rows carry: runs of tiles wholly inside the outline become one box each, tiles
// the outline crosses become tile records with their pieces, and those whose pieces cannot
// simply be added (crossings, windings more than one apart) are covered along sample lines and
// put after the others.
#include <algorithm>
#include <cmath>

#include "tiles.hpp"

namespace platform::vector::tiles {

namespace {

// Whether two of the pieces cross (touching at an end does not count). Tiles with very many
// pieces are taken to cross.
bool crossing(const Segment* s, std::uint32_t n) {
    if (n < 2) return false;
    if (n > 64) return true;
    auto side = [](const Segment& a, float x, float y) {
        return (a.x1 - a.x0) * (y - a.y0) - (a.y1 - a.y0) * (x - a.x0);
    };
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = i + 1; j < n; ++j) {
            const Segment &a = s[i], &b = s[j];
            const float d1 = side(a, b.x0, b.y0), d2 = side(a, b.x1, b.y1);
            const float d3 = side(b, a.x0, a.y0), d4 = side(b, a.x1, a.y1);
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) &&
                ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                return true;
        }
    return false;
}

// Whether some pixel row of a tile, `h` rows from `y`, holds windings more than one apart:
// a pixel there may hold area outside the outline, inside it once and inside twice (as near a
// crossing, or where the outline turns back just past the tile), and those areas cannot simply
// be added. `win` is the winding at the tile's left edge on each sample line.
bool mixed(const Segment* s, std::uint32_t n, const float* win, int y, int h) {
    for (int j = 0; j < h; ++j) {
        // Mostly the windings stay within one of each other without following each line:
        // the row starts with one winding, or two, and meets pieces running one way that do
        // not overlap (the parts of one edge), so that each line meets one of them at most.
        const float* w0 = win + j * SUBROWS;
        const auto [wl, wh] = std::minmax_element(w0, w0 + SUBROWS);
        const float top = float(y + j), bottom = float(y + j + 1);
        float spans[2][32][2];
        int count[2] = {0, 0};
        bool deep[2] = {false, false};
        bool many = false;
        for (std::uint32_t i = 0; i < n && !many; ++i) {
            const Segment& p = s[i];
            const float a = std::max(std::min(p.y0, p.y1), top);
            const float b = std::min(std::max(p.y0, p.y1), bottom);
            if (b <= a) continue;
            const int d = p.y1 > p.y0 ? 0 : 1;
            for (int k = 0; k < count[d] && !deep[d]; ++k)
                deep[d] = a < spans[d][k][1] && spans[d][k][0] < b;
            if (count[d] == 32) {
                many = true;
                break;
            }
            spans[d][count[d]][0] = a;
            spans[d][count[d]][1] = b;
            ++count[d];
        }
        if (!many && !deep[0] && !deep[1]) {
            const float spread = *wh - *wl;
            // One winding and at most one piece each way: the pieces do not cross (that was
            // looked for first), so each line goes w, w ± 1, w at most.
            if (spread == 0.0f) continue;
            if (spread <= 1.0f && count[0] + count[1] == 0) continue;
        }
        float lo = 1e30f, hi = -1e30f;
        for (int k = 0; k < SUBROWS; ++k) {
            const float sy = float(y + j) + (float(k) + 0.5f) / float(SUBROWS);
            float w = win[j * SUBROWS + k];
            float xs[16], ds[16];
            int m = 0;
            for (std::uint32_t i = 0; i < n; ++i) {
                const Segment& p = s[i];
                if (sy < std::min(p.y0, p.y1) || sy >= std::max(p.y0, p.y1)) continue;
                if (m == 16) return true;
                const float sx = p.x0 + (sy - p.y0) * (p.x1 - p.x0) / (p.y1 - p.y0);
                int at = m++;
                while (at > 0 && xs[at - 1] > sx) {
                    xs[at] = xs[at - 1];
                    ds[at] = ds[at - 1];
                    --at;
                }
                xs[at] = sx;
                ds[at] = p.y1 > p.y0 ? 1.0f : -1.0f;
            }
            lo = std::min(lo, w);
            hi = std::max(hi, w);
            for (int i = 0; i < m; ++i) {
                w += ds[i];
                lo = std::min(lo, w);
                hi = std::max(hi, w);
            }
        }
        if (hi - lo > 1.5f) return true;
    }
    return false;
}

// Adds the direction of each of a tile's pieces to the sample lines it crosses, so that `win`
// holds the winding at the next tile's left edge.
void advance_winding(const Segment* own, std::uint32_t n, int y, float* win) {
    for (std::uint32_t k = 0; k < n; ++k) {
        const Segment& p = own[k];
        const float lo = std::min(p.y0, p.y1), hi = std::max(p.y0, p.y1);
        const float dir = p.y1 > p.y0 ? 1.0f : -1.0f;
        const int s0 = std::max(0, int(std::ceil((lo - y) * SUBROWS - 0.5f)));
        const int s1 = std::min(TILE_H * SUBROWS, int(std::ceil((hi - y) * SUBROWS - 0.5f)));
        for (int sr = s0; sr < s1; ++sr) win[sr] += dir;
    }
}

}  // namespace

void Tiler::emit_records(const Grid& grid, const Bounds& bounds, bool even_odd, std::uint32_t paint,
                         std::uint32_t base, const std::vector<std::uint32_t>& start,
                         Buffers& out) const {
    const int cx0 = grid.first_column, cols = grid.columns;
    const std::uint32_t flags = even_odd ? kind::EVEN_ODD : 0u;
    auto inside = [even_odd](float w) {
        const long n = std::lround(std::fabs(w));
        return even_odd ? (n % 2) == 1 : n != 0;
    };
    float rows[TILE_H];
    // The winding on each sample line at the current column's left edge.
    float win[TILE_H * SUBROWS];
    // Tiles covered along sample lines go after the others, so that each kind is one run.
    std::vector<Record> exact;
    for (int b = 0; b < grid.bands; ++b) {
        const int y = (grid.first_band + b) * TILE_H;
        const int h = std::min(TILE_H, bounds.y1 - y);
        const int ty = std::max(y, bounds.y0);
        std::fill(rows, rows + TILE_H, 0.0f);
        std::fill(win, win + TILE_H * SUBROWS, 0.0f);
        int run_start = -1;
        auto end_run = [&](int c) {
            if (run_start < 0) return;
            const int x = std::max((cx0 + run_start) * TILE_W, bounds.x0);
            const int x_end = std::min((cx0 + c) * TILE_W, bounds.x1);
            if (x_end > x)
                out.records.push_back(
                    {x, ty, x_end - x, y + h - ty, 0, 0, paint, kind::BOX | flags, 0, 0, 0, 0});
            run_start = -1;
        };
        for (int c = 0; c < cols; ++c) {
            const float* carry = &carry_[(std::size_t(b) * (cols + 1) + c) * TILE_H];
            for (int r = 0; r < TILE_H; ++r) rows[r] += carry[r];
            const std::size_t tile = std::size_t(b) * cols + c;
            bool uniform = true;
            for (int r = 1; r < h && uniform; ++r) uniform = std::fabs(rows[r] - rows[0]) < 1e-4f;
            const bool whole = uniform && std::fabs(rows[0] - std::round(rows[0])) < 1e-4f;
            if (counts_[tile] == 0 && whole) {
                if (inside(rows[0])) {
                    if (run_start < 0) run_start = c;
                } else {
                    end_run(c);
                }
                continue;
            }
            end_run(c);
            const int x = (cx0 + c) * TILE_W;
            if (x >= bounds.x1) break;
            const std::uint32_t row_at = static_cast<std::uint32_t>(out.rows.size());
            // Rows start at the tile's top even when the bounds cut it.
            out.rows.insert(out.rows.end(), rows, rows + TILE_H);
            Record rec{std::max(x, bounds.x0),
                       ty,
                       std::min(x + TILE_W, bounds.x1) - std::max(x, bounds.x0),
                       y + h - ty,
                       base + start[tile],
                       counts_[tile],
                       paint,
                       kind::TILE | flags,
                       row_at + uint32_t(ty - y),
                       0,
                       0,
                       0};
            const Segment* own = &out.segments[base + start[tile]];
            if (crossing(own, counts_[tile]) || mixed(own, counts_[tile], win, y, TILE_H)) {
                // Where the outline crosses itself within a pixel, or windings more than one
                // apart meet in one, the areas of its pieces cannot simply be added: such tiles
                // are covered sub-row by sub-row, exactly along each, from the winding at the
                // tile's left edge.
                rec.flags |= kind::EXACT;
                rec.aux1 = std::uint32_t(out.rows.size()) + std::uint32_t(ty - y) * SUBROWS;
                out.rows.insert(out.rows.end(), win, win + TILE_H * SUBROWS);
                exact.push_back(rec);
            } else {
                out.records.push_back(rec);
            }
            advance_winding(own, counts_[tile], y, win);
        }
        end_run(cols);
    }
    out.records.insert(out.records.end(), exact.begin(), exact.end());
}

}  // namespace platform::vector::tiles
