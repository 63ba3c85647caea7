#include "tiles.hpp"

#include <algorithm>
#include <cmath>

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

// Splits the segment at the vertical lines x = k·TILE_W between its ends and calls f with each
// part. `bx0` and `bx1` are the column range's pixel edges.
template <class F>
void split_columns(double x0, double y0, double x1, double y1, F&& f) {
    const double lo = std::min(x0, x1), hi = std::max(x0, x1);
    int k0 = static_cast<int>(std::floor(lo / TILE_W)) + 1;
    const int k1 = static_cast<int>(std::ceil(hi / TILE_W)) - 1;
    if (k1 < k0 || x0 == x1) {
        f(x0, y0, x1, y1);
        return;
    }
    const double dx = x1 - x0, dy = y1 - y0;
    double px = x0, py = y0;
    const int step = x1 > x0 ? 1 : -1;
    int k = step > 0 ? k0 : k1;
    for (int n = 0; n <= k1 - k0; ++n, k += step) {
        const double cx = double(k) * TILE_W;
        const double cy = y0 + (cx - x0) / dx * dy;
        f(px, py, cx, cy);
        px = cx;
        py = cy;
    }
    f(px, py, x1, y1);
}

}  // namespace

void Tiler::fill(const std::vector<outline::Line>& lines, bool even_odd, std::uint32_t paint,
                 const Bounds& outer, Buffers& out) {
    // Nothing is drawn beyond the pixels the outline reaches: the records are cut to them, so
    // that a path's tiles at its sides do not draw their empty columns and rows.
    double lx0 = 1e300, ly0 = 1e300, lx1 = -1e300, ly1 = -1e300;
    for (const outline::Line& l : lines) {
        if (!(std::isfinite(l.x0) && std::isfinite(l.y0) && std::isfinite(l.x1) &&
              std::isfinite(l.y1)))
            continue;
        lx0 = std::min({lx0, l.x0, l.x1});
        ly0 = std::min({ly0, l.y0, l.y1});
        lx1 = std::max({lx1, l.x0, l.x1});
        ly1 = std::max({ly1, l.y0, l.y1});
    }
    Bounds bounds = outer;
    if (lx0 > bounds.x0 && lx0 < bounds.x1) bounds.x0 = int(std::floor(lx0));
    if (ly0 > bounds.y0 && ly0 < bounds.y1) bounds.y0 = int(std::floor(ly0));
    if (lx1 < bounds.x1 && lx1 > bounds.x0) bounds.x1 = int(std::ceil(lx1));
    if (ly1 < bounds.y1 && ly1 > bounds.y0) bounds.y1 = int(std::ceil(ly1));
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0) return;
    // Parts above, below or right of the bounds touch no pixel in them; parts left of them
    // cover whole rows, as they would at the left edge.
    const double left = bounds.x0, right = bounds.x1, top = bounds.y0, bottom = bounds.y1;
    pieces_.clear();
    double minx = right, maxx = left, miny = bottom, maxy = top;
    std::vector<Segment> clipped;
    clipped.reserve(lines.size());
    // Outline cut away right of the bounds leaves the rows it closed covered up to the edge.
    bool cut_right = false;
    for (const outline::Line& l : lines) {
        double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
            continue;
        if (y0 == y1) continue;
        // Clip to the rows.
        const double ya = std::min(y0, y1), yb = std::max(y0, y1);
        if (yb <= top || ya >= bottom) continue;
        auto at_y = [&](double y) { return x0 + (y - y0) / (y1 - y0) * (x1 - x0); };
        if (ya < top) {
            if (y0 < y1) {
                x0 = at_y(top);
                y0 = top;
            } else {
                x1 = at_y(top);
                y1 = top;
            }
        }
        if (yb > bottom) {
            if (y0 > y1) {
                x0 = at_y(bottom);
                y0 = bottom;
            } else {
                x1 = at_y(bottom);
                y1 = bottom;
            }
        }
        // Split at the left and right edges.
        auto keep = [&](double ax, double ay, double bx, double by) {
            if (ay == by) return;
            if (std::min(ax, bx) >= right) {
                cut_right = true;
                return;
            }
            ax = std::clamp(ax, left, right);
            bx = std::clamp(bx, left, right);
            clipped.push_back({float(ax), float(ay), float(bx), float(by)});
            minx = std::min({minx, ax, bx});
            maxx = std::max({maxx, ax, bx});
            miny = std::min({miny, ay, by});
            maxy = std::max({maxy, ay, by});
        };
        double cuts[2];
        int n = 0;
        for (double edge : {left, right})
            if ((x0 < edge) != (x1 < edge) && x0 != x1) cuts[n++] = (edge - x0) / (x1 - x0);
        if (n == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
        double pt = 0.0, px = x0, py = y0;
        for (int i = 0; i < n; ++i) {
            const double cx = x0 + cuts[i] * (x1 - x0), cy = y0 + cuts[i] * (y1 - y0);
            keep(px, py, cx, cy);
            px = cx;
            py = cy;
            pt = cuts[i];
        }
        (void)pt;
        keep(px, py, x1, y1);
    }
    if (clipped.empty()) return;

    const int cx0 = static_cast<int>(std::floor(minx / TILE_W));
    const int last_col = static_cast<int>(std::ceil(right / TILE_W)) - 1;
    const int cx1 =
        cut_right ? last_col : std::min(static_cast<int>(std::floor(maxx / TILE_W)), last_col);
    const int by0 = static_cast<int>(std::floor(miny / TILE_H));
    const int by1 = static_cast<int>(std::ceil(maxy / TILE_H)) - 1;
    const int cols = cx1 - cx0 + 1, bands = by1 - by0 + 1;
    if (cols <= 0 || bands <= 0) return;
    const std::size_t tiles = std::size_t(cols) * bands;
    carry_.assign(std::size_t(bands) * (cols + 1) * TILE_H, 0.0f);
    counts_.assign(tiles + 1, 0);

    for (const Segment& s : clipped) {
        // Split at band edges, then at column edges.
        const double ya = std::min(s.y0, s.y1), yb = std::max(s.y0, s.y1);
        const int b0 = static_cast<int>(std::floor(ya / TILE_H));
        const int b1 = static_cast<int>(std::ceil(yb / TILE_H)) - 1;
        const double dir = s.y1 > s.y0 ? 1.0 : -1.0;
        for (int b = std::max(b0, by0); b <= std::min(b1, by1); ++b) {
            const double t0 = std::max(ya, double(b) * TILE_H),
                         t1 = std::min(yb, double(b + 1) * TILE_H);
            if (t1 <= t0) continue;
            auto xat = [&](double y) { return s.x0 + (y - s.y0) / (s.y1 - s.y0) * (s.x1 - s.x0); };
            // Keep the segment's direction.
            const double ys = dir > 0 ? t0 : t1, ye = dir > 0 ? t1 : t0;
            split_columns(
                xat(ys), ys, xat(ye), ye, [&](double ax, double ay, double bx, double by) {
                    if (ay == by) return;
                    const double mid = (ax + bx) * 0.5;
                    int c = static_cast<int>(std::floor(mid / TILE_W)) - cx0;
                    if (c >= cols) return;  // right of every visible pixel
                    c = std::max(c, 0);
                    const std::size_t tile = std::size_t(b - by0) * cols + c;
                    pieces_.push_back({static_cast<std::uint32_t>(tile),
                                       {float(ax), float(ay), float(bx), float(by)}});
                    ++counts_[tile];
                    // The piece covers every pixel right of its column: carry its height per row.
                    float* carry = &carry_[(std::size_t(b - by0) * (cols + 1) + c + 1) * TILE_H];
                    const double lo = std::min(ay, by) - double(b) * TILE_H,
                                 hi = std::max(ay, by) - double(b) * TILE_H;
                    for (int r = std::max(0, int(std::floor(lo)));
                         r < std::min(TILE_H, int(std::ceil(hi))); ++r) {
                        const double o = std::min(hi, double(r + 1)) - std::max(lo, double(r));
                        if (o > 0) carry[r] += float(dir * o);
                    }
                });
        }
    }

    // Pieces in tile order.
    std::vector<std::uint32_t> start(tiles + 1, 0);
    for (std::size_t t = 0; t < tiles; ++t) start[t + 1] = start[t] + counts_[t];
    const std::uint32_t base = static_cast<std::uint32_t>(out.segments.size());
    out.segments.resize(base + pieces_.size());
    {
        std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
        for (const Piece& p : pieces_) out.segments[base + at[p.tile]++] = p.s;
    }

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
    for (int b = 0; b < bands; ++b) {
        const int y = (by0 + b) * TILE_H;
        const int h = std::min(TILE_H, bounds.y1 - y);
        std::fill(rows, rows + TILE_H, 0.0f);
        std::fill(win, win + TILE_H * SUBROWS, 0.0f);
        int run_start = -1;
        auto end_run = [&](int c) {
            if (run_start < 0) return;
            const int x = std::max((cx0 + run_start) * TILE_W, bounds.x0);
            const int x_end = std::min((cx0 + c) * TILE_W, bounds.x1);
            const int ty = std::max(y, bounds.y0);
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
            const int ty = std::max(y, bounds.y0);
            out.records.push_back({std::max(x, bounds.x0), ty,
                                   std::min(x + TILE_W, bounds.x1) - std::max(x, bounds.x0),
                                   y + h - ty, 0, 0, paint, kind::TILE | flags,
                                   row_at + uint32_t(ty - y), 0, 0, 0});
            Record& rec = out.records.back();
            rec.first_segment = base + start[tile];
            rec.segment_count = counts_[tile];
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
                out.records.pop_back();
            }
            for (std::uint32_t k = 0; k < counts_[tile]; ++k) {
                const Segment& p = own[k];
                const float lo = std::min(p.y0, p.y1), hi = std::max(p.y0, p.y1);
                const float dir = p.y1 > p.y0 ? 1.0f : -1.0f;
                const int s0 = std::max(0, int(std::ceil((lo - y) * SUBROWS - 0.5f)));
                const int s1 =
                    std::min(TILE_H * SUBROWS, int(std::ceil((hi - y) * SUBROWS - 0.5f)));
                for (int sr = s0; sr < s1; ++sr) win[sr] += dir;
            }
        }
        end_run(cols);
    }
    out.records.insert(out.records.end(), exact.begin(), exact.end());
}

}  // namespace platform::vector::tiles

namespace platform::vector::tiles {

namespace {

// A path's bounding box up to this many pixels (and this wide) is one record.
constexpr long SMALL_AREA = 16384;
constexpr int SMALL_WIDTH = 256;
// Rows of edge tiles are cut at this width.
constexpr int RUN_WIDTH = 1024;

Record group_of(Buffers& b, const Record* parts, std::size_t n) {
    int x0 = parts[0].x, y0 = parts[0].y, x1 = x0 + parts[0].w, y1 = y0 + parts[0].h;
    for (std::size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, parts[i].x);
        y0 = std::min(y0, parts[i].y);
        x1 = std::max(x1, parts[i].x + parts[i].w);
        y1 = std::max(y1, parts[i].y + parts[i].h);
    }
    Record g{x0,
             y0,
             x1 - x0,
             y1 - y0,
             std::uint32_t(b.parts.size()),
             std::uint32_t(n),
             parts[0].paint,
             kind::GROUP,
             0,
             0,
             0,
             0};
    b.parts.insert(b.parts.end(), parts, parts + n);
    return g;
}

}  // namespace

void group(Buffers& b, std::size_t first) {
    const std::size_t n = b.records.size() - first;
    if (n == 0) return;
    const std::vector<Record> own(b.records.begin() + std::ptrdiff_t(first), b.records.end());
    int x0 = own[0].x, y0 = own[0].y, x1 = x0 + own[0].w, y1 = y0 + own[0].h;
    bool all_boxes = true;
    for (const Record& r : own) {
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.w);
        y1 = std::max(y1, r.y + r.h);
        all_boxes = all_boxes && (r.flags & 15u) == kind::BOX;
    }
    if (all_boxes) return;
    b.records.resize(first);
    if (x1 - x0 <= SMALL_WIDTH && long(x1 - x0) * (y1 - y0) <= SMALL_AREA) {
        b.records.push_back(group_of(b, own.data(), own.size()));
        return;
    }
    for (std::size_t i = 0; i < own.size();) {
        if ((own[i].flags & 15u) != kind::TILE) {
            b.records.push_back(own[i++]);
            continue;
        }
        std::size_t j = i + 1;
        while (j < own.size() && (own[j].flags & 15u) == kind::TILE && own[j].y == own[i].y &&
               own[j].h == own[i].h && own[j].x == own[j - 1].x + own[j - 1].w &&
               own[j].x + own[j].w - own[i].x <= RUN_WIDTH)
            ++j;
        b.records.push_back(group_of(b, own.data() + i, j - i));
        i = j;
    }
}

}  // namespace platform::vector::tiles
