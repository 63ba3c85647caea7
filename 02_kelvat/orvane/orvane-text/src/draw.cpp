#include "orvane_text/draw.hpp"

#include <mutex>
#include <unordered_map>

namespace orvane_text {

namespace rt = platform::richtext;
namespace pv = platform::vector;
namespace pg = platform::geom;

namespace {

// The scene's blob for a font file; the file's bytes are kept for the process so the scene
// may refer to them without copying (font files are few and shared by every typesetter).
pv::Font scene_font(const rt::Font& f) {
    static std::mutex m;
    static std::unordered_map<std::uint64_t, std::pair<std::shared_ptr<const rt::Blob>, pv::Blob>>
        blobs;
    if (!f.data) return pv::Font{pv::Blob{}, f.index};
    std::lock_guard lock(m);
    auto it = blobs.find(f.data->id());
    if (it == blobs.end()) {
        const auto bytes = f.data->bytes();
        it = blobs
                 .emplace(f.data->id(),
                          std::make_pair(f.data, pv::Blob::from_static(bytes.data(), bytes.size())))
                 .first;
    }
    return pv::Font{it->second.second, f.index};
}

void bar(pv::Scene& scene, const rt::GlyphRun& run, const rt::Decoration& d, float font_offset,
         float font_size, const pv::Brush& brush, const pg::Affine& xf) {
    const double offset = d.offset.value_or(font_offset);
    const double size = d.size.value_or(font_size);
    const double y0 = run.baseline - offset;
    const pg::Rect r{run.offset, y0, static_cast<double>(run.offset) + run.advance, y0 + size};
    scene.fill(pg::FillRule::NonZero, xf, brush, std::nullopt, r);
}

void draw_run(pv::Scene& scene, const rt::GlyphRun& run, const pv::Brush& brush,
              const pg::Affine& xf) {
    if (!run.glyphs.empty()) {
        pv::GlyphRun gr;
        gr.font = scene_font(run.font);
        gr.font_size = run.font_size;
        gr.transform = xf;
        gr.normalized_coords = run.normalized_coords;
        gr.brush = brush;
        std::vector<pv::Glyph> glyphs;
        glyphs.reserve(run.glyphs.size());
        for (const auto& g : run.glyphs) glyphs.push_back(pv::Glyph{g.id, g.x, g.y});
        scene.draw_glyphs(gr, glyphs);
    }
    if (run.underline.on) {
        bar(scene, run, run.underline, run.metrics.underline_offset, run.metrics.underline_size,
            brush, xf);
    }
    if (run.strikethrough.on) {
        bar(scene, run, run.strikethrough, run.metrics.strikethrough_offset,
            run.metrics.strikethrough_size, brush, xf);
    }
}

}  // namespace

void draw_layout_brush_xf(pv::Scene& scene, const Layout& layout, const pv::Brush& brush,
                          const pg::Affine& xf) {
    for (const auto& line : layout.lines) {
        for (const auto& run : line.runs) draw_run(scene, run, brush, xf);
    }
}

void draw_layout_xf(pv::Scene& scene, const Layout& layout, Color color, const pg::Affine& xf) {
    draw_layout_brush_xf(scene, layout, pv::Brush{color}, xf);
}

void draw_layout(pv::Scene& scene, const Layout& layout, Color color, double x, double y) {
    draw_layout_brush_xf(scene, layout, pv::Brush{color}, pg::Affine::translate(x, y));
}

void draw_layout_runs_xf(pv::Scene& scene, const Layout& layout, const pg::Affine& xf) {
    for (const auto& line : layout.lines) {
        for (const auto& run : line.runs) {
            const auto rb = run_brush(run);
            draw_run(scene, run, pv::Brush{rb ? rb->color : Color{0, 0, 0, 1}}, xf);
        }
    }
}

void draw_layout_runs(pv::Scene& scene, const Layout& layout, double x, double y) {
    draw_layout_runs_xf(scene, layout, pg::Affine::translate(x, y));
}

void draw_block(pv::Scene& scene, Typesetter& ts, const TextBlock& block) {
    const Layout l = layout_block(ts, block);
    draw_layout_brush_xf(scene, l, pv::Brush{block.color},
                         pg::Affine::translate(block.position.x, block.position.y));
}

}  // namespace orvane_text
