#include "path_jobs.hpp"

#include <algorithm>
#include <cmath>

#include "cursor.hpp"

namespace platform::vector::path_jobs {

namespace {

// Fills binned by one piece of work on the pool.
constexpr std::size_t FILLS_PER_CHUNK = 16;

// The largest stretch of a transform, for tolerances in its source space.
double max_scale(const geom::Affine& a) {
    const double p = a.a * a.a + a.b * a.b, q = a.c * a.c + a.d * a.d, r = a.a * a.c + a.b * a.d;
    const double m = (p + q) * 0.5, d = std::sqrt(std::max(0.0, (p - q) * (p - q) * 0.25 + r * r));
    return std::sqrt(m + d);
}

}  // namespace

void lines_of(const geom::BezPath& path, const Style& style, const geom::Affine& xf,
              std::vector<outline::Line>& out) {
    out.clear();
    if (style.is_stroke()) {
        const double tolerance = outline::TOLERANCE / std::max(max_scale(xf), 1e-9);
        const auto pls = outline::flatten(path, geom::Affine{}, tolerance);
        outline::stroke_lines(pls, style.stroke_style(), xf, tolerance, out);
    } else {
        outline::fill_lines(outline::flatten(path, xf, outline::TOLERANCE), out);
    }
}

tiles::Bounds clip_bounds(const std::vector<outline::Line>& lines, const tiles::Bounds& parent) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& l : lines) {
        x0 = std::min({x0, l.x0, l.x1});
        y0 = std::min({y0, l.y0, l.y1});
        x1 = std::max({x1, l.x0, l.x1});
        y1 = std::max({y1, l.y0, l.y1});
    }
    tiles::Bounds b;
    b.x0 = std::max(parent.x0, x0 > 1e299 ? 0 : int(std::floor(x0)));
    b.y0 = std::max(parent.y0, y0 > 1e299 ? 0 : int(std::floor(y0)));
    b.x1 = std::min(parent.x1, x1 < -1e299 ? 0 : int(std::ceil(x1)));
    b.y1 = std::min(parent.y1, y1 < -1e299 ? 0 : int(std::ceil(y1)));
    return b;
}

void Jobs::plan(const Encoding& enc, std::uint32_t w, std::uint32_t h) {
    count_ = 0;
    backdrops_.clear();
    // The streams read as the walk reads them, skipping brushes; only layer bounds are kept.
    struct Layer {
        tiles::Bounds bounds;
        bool empty = false;
        std::size_t order = 0;
    };
    std::vector<Layer> layers{{{0, 0, int(w), int(h)}, false, 0}};
    std::size_t begun = 0;
    detail::StreamCursor c(enc);
    geom::BezPath path;
    std::vector<outline::Line> lines;
    for (std::uint32_t tag : enc.draw_tags) {
        switch (tag) {
            case draw_tag::FILL: {
                if (count_ == jobs_.size()) jobs_.emplace_back();
                Job& job = jobs_[count_++];
                job.binned = false;
                const bool ok = c.read_path(job.path);
                if (c.failed) return;
                const std::uint32_t head = c.dd(0);
                if (c.failed) return;
                if (head & brush_kind::HAS_TRANSFORM) (void)c.next_transform();
                c.skip_brush(head);
                if (c.failed) return;
                if (!ok || layers.back().empty) break;
                job.binned = true;
                job.style = c.style;
                job.xf = c.transform;
                job.bounds = layers.back().bounds;
                break;
            }
            case draw_tag::BEGIN_LAYER: {
                const bool ok = c.read_path(path);
                const std::uint32_t blend = c.dd(0);
                c.advance(2);
                if (c.failed) return;
                Layer layer;
                layer.order = begun++;
                if (blend != blend_word(BlendMode{}) && layers.size() > 1)
                    backdrops_.insert(layers.back().order);
                layer.empty = !ok || layers.back().empty;
                if (!layer.empty) {
                    lines_of(path, Style::fill(c.style.fill_rule()), c.transform, lines);
                    layer.bounds = clip_bounds(lines, layers.back().bounds);
                    layer.empty =
                        layer.bounds.x1 <= layer.bounds.x0 || layer.bounds.y1 <= layer.bounds.y0;
                }
                layers.push_back(layer);
                break;
            }
            case draw_tag::END_LAYER:
                if (layers.size() > 1) layers.pop_back();
                break;
            case draw_tag::BLUR_RECT:
                (void)c.read_path(path);
                c.advance(10);
                break;
            case draw_tag::GLYPH_RUN: {
                if (!c.next_glyph_run()) return;
                const std::uint32_t head = c.dd(0);
                if (c.failed) return;
                c.skip_brush(head);
                break;
            }
            default:
                return;
        }
        if (c.failed) return;
    }
}

void Jobs::run(WorkerPool& pool) {
    const std::size_t chunks = (count_ + FILLS_PER_CHUNK - 1) / FILLS_PER_CHUNK;
    if (chunks_.size() < chunks) chunks_.resize(chunks);
    pool.run(count_, FILLS_PER_CHUNK, [&](std::size_t begin, std::size_t end) {
        // The pool hands out whole chunks but the last, so a chunk's first fill names it.
        for (std::size_t at = begin; at < end; at += FILLS_PER_CHUNK) {
            const std::size_t index = at / FILLS_PER_CHUNK;
            Chunk& chunk = chunks_[index];
            tiles::Buffers& b = chunk.buf;
            b.clear();
            for (std::size_t k = at; k < std::min(end, at + FILLS_PER_CHUNK); ++k) {
                Job& job = jobs_[k];
                if (!job.binned) continue;
                job.chunk = std::uint32_t(index);
                job.rec[0] = std::uint32_t(b.records.size());
                job.seg[0] = std::uint32_t(b.segments.size());
                job.rows[0] = std::uint32_t(b.rows.size());
                job.parts[0] = std::uint32_t(b.parts.size());
                lines_of(job.path, job.style, job.xf, chunk.lines);
                chunk.tiler.fill(
                    chunk.lines,
                    !job.style.is_stroke() && job.style.fill_rule() == geom::FillRule::EvenOdd, 0,
                    job.bounds, b);
                tiles::group(b, job.rec[0]);
                job.rec[1] = std::uint32_t(b.records.size());
                job.seg[1] = std::uint32_t(b.segments.size());
                job.rows[1] = std::uint32_t(b.rows.size());
                job.parts[1] = std::uint32_t(b.parts.size());
            }
        }
    });
}

bool Jobs::take(std::size_t k, const tiles::Bounds& bounds, std::uint32_t paint,
                tiles::Buffers& out) const {
    if (k >= count_) return false;
    const Job& job = jobs_[k];
    if (!job.binned || job.bounds != bounds) return false;
    const tiles::Buffers& in = chunks_[job.chunk].buf;
    // Indices into the chunk's tables move by where their slices land in the frame's.
    const std::uint32_t d_seg = std::uint32_t(out.segments.size()) - job.seg[0];
    const std::uint32_t d_rows = std::uint32_t(out.rows.size()) - job.rows[0];
    const std::uint32_t d_parts = std::uint32_t(out.parts.size()) - job.parts[0];
    out.segments.insert(out.segments.end(), in.segments.begin() + job.seg[0],
                        in.segments.begin() + job.seg[1]);
    out.rows.insert(out.rows.end(), in.rows.begin() + job.rows[0], in.rows.begin() + job.rows[1]);
    auto moved = [&](tiles::Record r) {
        r.paint = paint;
        switch (r.flags & 15u) {
            case tiles::kind::TILE:
                r.first_segment += d_seg;
                r.aux0 += d_rows;
                if (r.flags & tiles::kind::EXACT) r.aux1 += d_rows;
                break;
            case tiles::kind::GROUP:
                r.first_segment += d_parts;
                break;
            default:
                break;
        }
        return r;
    };
    for (std::uint32_t i = job.parts[0]; i < job.parts[1]; ++i)
        out.parts.push_back(moved(in.parts[i]));
    for (std::uint32_t i = job.rec[0]; i < job.rec[1]; ++i)
        out.records.push_back(moved(in.records[i]));
    return true;
}

}  // namespace platform::vector::path_jobs
