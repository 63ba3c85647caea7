// A reference UI frame of 1040 × 680 pixels drawn three ways in the same run: recorded into our
// vector scene and replayed by the cairo reference rasteriser, issued straight to cairo, and
// recorded and rendered by the GPU renderer on the Vulkan device (lavapipe without a GPU).
// The frame: one clip over the content, 10 rows in layers with alpha, 200 rounded cards with a
// border and a shadow, and 100 text runs. The cairo replay may cost at most 15% more than
// cairo directly; the GPU renderer at most as much as the cairo replay. A stress scene of
// 10,000 paths (fills and strokes of rectangles, rounded rectangles, circles and stars, some
// with gradients) is drawn by the GPU renderer and the cairo replay as well, and reported.
// Times are wall-clock medians, since the device works on threads of its own.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "platform_gpu/gpu.hpp"
#include "platform_vector/gpu_renderer.hpp"
#include "platform_vector/rasteriser.hpp"
#include "platform_vector/scene.hpp"

namespace {

namespace geom = platform::geom;
namespace vec = platform::vector;

// COLS × ROWS gives the 200 cards. Every pixel buffer below is W × H × 4 bytes, 1040 × 680 × 4 =
// 2,828,800, with a row stride of W × 4 = 4160 bytes.
constexpr int W = 1040, H = 680;
constexpr int COLS = 20, ROWS = 10;
constexpr double SHADOW_SIGMA = 4.0;
const char* FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One card: a rounded box with its fill and border colours. text is an index into Frame::texts for
// cards at an even position and -1 for the rest.
struct Card {
    geom::RoundedRect box;
    vec::Color fill, border;
    int text = -1;  // index into texts, or none
};

// The same run of glyph ids and pen positions, kept once for the vector scene and once in cairo's
// layout, so both ways draw identical glyphs at identical offsets.
struct Text {
    std::vector<vec::Glyph> glyphs;
    std::vector<cairo_glyph_t> cairo_glyphs;
};

// Built once by frame() and shared by every benchmark and comparison. It holds the font bytes and
// the FreeType and cairo faces made from them.
struct Frame {
    std::vector<Card> cards;
    std::vector<Text> texts;
    std::vector<float> row_alpha;
    geom::RoundedRect clip;
    vec::Font font;
    FT_Library ft = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairo_face = nullptr;
};

// The function-local static runs the lambda once, on the first call. The process exits if the font
// file reads as empty, because every text run needs it.
Frame& frame() {
    static Frame f = [] {
        Frame fr;
        std::ifstream in(FONT_PATH, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            std::fprintf(stderr, "no se encontró la fuente %s\n", FONT_PATH);
            std::exit(1);
        }
        fr.font = vec::Font{vec::Blob::from_vector(std::move(bytes)), 0};
        FT_Init_FreeType(&fr.ft);
        FT_New_Memory_Face(fr.ft, fr.font.data.data(), FT_Long(fr.font.data.size()), 0, &fr.face);
        fr.cairo_face = cairo_ft_font_face_create_for_ft_face(fr.face, 0);

        const char* labels[] = {"Asamblea general", "Orden del día", "Votación abierta",
                                "Acta firmada", "Miembros presentes"};
        // The 100 runs cycle through the 5 labels. FT_LOAD_NO_SCALE leaves the advance in font
        // units, and × 11 / units_per_EM turns it into pixels at size 11, the size record and
        // draw_direct both use. For example, an advance of 1000 units at 2048 units per em moves
        // the pen about 5.37 px.
        for (int i = 0; i < 100; ++i) {
            Text t;
            float x = 0.0f;
            for (const char* p = labels[i % 5]; *p; ++p) {
                // The cast to unsigned char keeps bytes above 127 from becoming negative char
                // codes.
                const FT_UInt id = FT_Get_Char_Index(fr.face, static_cast<unsigned char>(*p));
                FT_Load_Glyph(fr.face, id, FT_LOAD_NO_SCALE);
                t.glyphs.push_back({id, x, 0.0f});
                t.cairo_glyphs.push_back({id, x, 0.0});
                x += fr.face->glyph->advance.x * 11.0f / fr.face->units_per_EM;
            }
            fr.texts.push_back(std::move(t));
        }
        for (int r = 0; r < ROWS; ++r) {
            // Row opacity rises from 0.82 by 0.018 per row, so row 9 gets 0.982.
            fr.row_alpha.push_back(0.82f + 0.018f * r);
            for (int c = 0; c < COLS; ++c) {
                Card card;
                // Cards are 44 × 56, starting 8 px in and spaced 51.2 px across and 66.4 px down.
                // The last card spans x 980.8–1024.8 and y 605.6–661.6, inside the 1040 × 680
                // frame. The corner radius cycles 6, 7, 8 with the column.
                const double x = 8 + c * 51.2, y = 8 + r * 66.4;
                card.box = {{x, y, x + 44, y + 56}, geom::RoundedRectRadii::uniform(6 + (c % 3))};
                card.fill = {0.95f - 0.01f * c, 0.96f, 0.98f - 0.02f * r, 1.0f};
                card.border = {0.6f, 0.65f, 0.7f + 0.01f * c, 1.0f};
                const int i = r * COLS + c;
                // Even positions 0, 2, …, 198 take texts 0 to 99, so each text is drawn exactly
                // once.
                if (i % 2 == 0) card.text = i / 2;
                fr.cards.push_back(card);
            }
        }
        // The content clip is the frame inset by 4 px on each side, with 12 px corners.
        fr.clip = {{4, 4, W - 4, H - 4}, geom::RoundedRectRadii::uniform(12)};
        return fr;
    }();
    return f;
}

// BASE is the background every renderer clears to. SHADOW is black at 28% opacity.
const vec::Color BASE{0.93f, 0.94f, 0.95f, 1.0f};
const vec::Color SHADOW{0.0f, 0.0f, 0.0f, 0.28f};

// Records the frame as nested layers: an outer layer clipped to the rounded frame, and one layer
// per row at that row's opacity, clipped to the row's 66.4 px band. Each card then draws its
// shadow, fill, border and text. draw_direct keeps the same order and bands, so the two images can
// be compared pixel for pixel. Each push_layer is matched by a pop_layer.
void record(vec::Scene& s, const Frame& f) {
    const geom::Affine id;
    s.push_layer({}, 1.0f, id, f.clip);
    for (int r = 0; r < ROWS; ++r) {
        const geom::Rect row{0, 4 + r * 66.4, double(W), 4 + (r + 1) * 66.4};
        s.push_layer({}, f.row_alpha[r], id, row);
        for (int c = 0; c < COLS; ++c) {
            const Card& card = f.cards[r * COLS + c];
            const geom::Rect& b = card.box.rect;
            // The shadow goes first so the card covers it. It is offset 2 px down and uses the
            // top-left radius for all corners.
            s.draw_blurred_rounded_rect(geom::Affine::translate(0, 2), b, SHADOW,
                                        card.box.radii.top_left, SHADOW_SIGMA);
            s.fill(geom::FillRule::NonZero, id, card.fill, std::nullopt, card.box);
            // The border path is inset half a pixel and its radius shrunk by the same amount. A 1
            // px line centred on it, as draw_direct sets, then lies just inside the card's edge.
            vec::StrokeStyle st;
            const geom::RoundedRect inner{
                b.inflate(-0.5, -0.5),
                geom::RoundedRectRadii::uniform(card.box.radii.top_left - 0.5)};
            s.stroke(st, id, card.border, std::nullopt, inner);
            if (card.text >= 0) {
                vec::GlyphRun run;
                run.font = f.font;
                run.font_size = 11.0f;
                // The text baseline starts 3 px right of and 30 px below the card's top-left
                // corner.
                run.transform = geom::Affine::translate(b.x0 + 3, b.y0 + 30);
                run.brush = vec::Color{0.1f, 0.12f, 0.15f, 1.0f};
                s.draw_glyphs(run, f.texts[std::size_t(card.text)].glyphs);
            }
        }
        s.pop_layer();
    }
    s.pop_layer();
}

// Replays the BezPath from append_rounded_rect as cairo path calls. k indexes the points and
// advances by each verb's point count. A QuadTo adds nothing to the cairo path, but k still skips
// its points, which keeps later verbs reading the right points.
void rounded_path(cairo_t* cr, const geom::RoundedRect& rr) {
    geom::BezPath p;
    geom::append_rounded_rect(p, rr);
    std::size_t k = 0;
    for (geom::PathVerb v : p.verbs) {
        switch (v) {
            case geom::PathVerb::MoveTo:
                cairo_move_to(cr, p.points[k].x, p.points[k].y);
                break;
            case geom::PathVerb::LineTo:
                cairo_line_to(cr, p.points[k].x, p.points[k].y);
                break;
            case geom::PathVerb::CubicTo:
                cairo_curve_to(cr, p.points[k].x, p.points[k].y, p.points[k + 1].x,
                               p.points[k + 1].y, p.points[k + 2].x, p.points[k + 2].y);
                break;
            case geom::PathVerb::QuadTo:
                break;
            case geom::PathVerb::Close:
                cairo_close_path(cr);
                break;
        }
        k += std::size_t(geom::verb_point_count(v));
    }
}

// The same frame, straight to cairo (shadows through the same Gaussian helper, since cairo
// has none).
void draw_direct(cairo_t* cr, const Frame& f, cairo_font_options_t* opts) {
    // With SOURCE, the paint replaces every pixel with BASE, whatever the shared buffer held from
    // an earlier benchmark. Drawing then goes back to OVER.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, BASE.r, BASE.g, BASE.b, BASE.a);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The clip as a group painted through the rounded shape once, so that the drawing inside
    // is not clipped shape by shape.
    cairo_push_group(cr);
    // The font is set before the row groups so every glyph drawn inside them uses it.
    cairo_set_font_face(cr, f.cairo_face);
    cairo_set_font_size(cr, 11.0);
    cairo_set_font_options(cr, opts);
    for (int r = 0; r < ROWS; ++r) {
        // The save, clip and group per row mirror record's row layer. The group is painted with
        // the row's opacity, and restore then drops the band clip.
        cairo_save(cr);
        cairo_rectangle(cr, 0, 4 + r * 66.4, W, 66.4);
        cairo_clip(cr);
        cairo_push_group(cr);
        for (int c = 0; c < COLS; ++c) {
            const Card& card = f.cards[r * COLS + c];
            const geom::Rect& b = card.box.rect;
            vec::cairo_blurred_rounded_rect(cr, geom::Affine::translate(0, 2), b, SHADOW,
                                            card.box.radii.top_left, SHADOW_SIGMA);
            rounded_path(cr, card.box);
            cairo_set_source_rgba(cr, card.fill.r, card.fill.g, card.fill.b, card.fill.a);
            cairo_fill(cr);
            rounded_path(cr, {b.inflate(-0.5, -0.5),
                              geom::RoundedRectRadii::uniform(card.box.radii.top_left - 0.5)});
            cairo_set_source_rgba(cr, card.border.r, card.border.g, card.border.b, card.border.a);
            cairo_set_line_width(cr, 1.0);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
            if (card.text >= 0) {
                auto& g = f.texts[std::size_t(card.text)];
                cairo_save(cr);
                cairo_translate(cr, b.x0 + 3, b.y0 + 30);
                cairo_set_source_rgba(cr, 0.1, 0.12, 0.15, 1.0);
                cairo_show_glyphs(cr, g.cairo_glyphs.data(), int(g.cairo_glyphs.size()));
                cairo_restore(cr);
            }
        }
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, f.row_alpha[r]);
        cairo_restore(cr);
    }
    // The whole content group is painted once through the rounded frame clip. The clip is then
    // reset so it does not carry into later drawing on this context.
    cairo_pop_group_to_source(cr);
    rounded_path(cr, f.clip);
    cairo_clip(cr);
    cairo_paint(cr);
    cairo_reset_clip(cr);
}

// Outlines as they are, like the rasteriser draws runs that ask for no hinting.
cairo_font_options_t* unhinted_options() {
    // Grey antialiasing, with no hinting of outlines or metrics.
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    return opts;
}

// One buffer shared by the replay, direct cairo and stress benchmarks. Each iteration overwrites
// it, and DoNotOptimize on it keeps those writes from being dropped.
std::vector<std::uint8_t>& pixels() {
    static std::vector<std::uint8_t> px(std::size_t(W) * H * 4);
    return px;
}

// The scene is reset and recorded again in every iteration, so recording counts in the time, just
// as draw_direct builds its paths each time. A failed render marks the benchmark as errored and
// stops the loop.
void scene_replay(benchmark::State& state, vec::PixelOrder order) {
    const Frame& f = frame();
    vec::Scene scene;
    vec::Rasteriser raster;
    const vec::RasterTarget target{pixels().data(), W, H, std::size_t(W) * 4, order};
    for (auto _ : state) {
        scene.reset();
        record(scene, f);
        auto r = raster.render(scene, target, BASE);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(pixels().data());
    }
}

void scene_bgra(benchmark::State& state) {
    scene_replay(state, vec::PixelOrder::Bgra);
}
void scene_rgba(benchmark::State& state) {
    scene_replay(state, vec::PixelOrder::Rgba);
}

// The surface wraps the shared buffer as cairo ARGB32, which stores each pixel as a native-endian
// 32-bit word; that is why the BGRA replay is the one compared with it. A fresh context is made
// every iteration, and flush completes the surface's pending drawing.
void cairo_direct(benchmark::State& state) {
    Frame& f = frame();
    cairo_font_options_t* opts = unhinted_options();
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels().data(), CAIRO_FORMAT_ARGB32, W, H, W * 4);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        draw_direct(cr, f, opts);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(pixels().data());
    }
    cairo_surface_destroy(surface);
    cairo_font_options_destroy(opts);
}

// The 10,000-path stress scene: shapes of 6 to 30 pixels scattered over the frame.
void record_stress(vec::Scene& s) {
    // A linear congruential generator with a fixed seed, so every run and both stress benchmarks
    // see the same 10,000 shapes. next() returns the top 24 bits of the state divided by 2^24, a
    // value in [0, 1).
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    const geom::Affine id;
    for (int i = 0; i < 10000; ++i) {
        // x lies below W − 30 and sides run from 6 to 30, so x + w stays below W, and likewise for
        // y.
        const double x = next() * (W - 30), y = next() * (H - 30), w = 6 + next() * 24,
                     h = 6 + next() * 24;
        const vec::Color c{float(next()), float(next()), float(next()), 0.5f + float(next()) / 2};
        const geom::Rect r{x, y, x + w, y + h};
        vec::Brush brush = c;
        // Gradients go from the random colour to a fixed blue along the diagonal. i % 10 == 0 also
        // means i % 5 == 0, so only rectangles receive them.
        if (i % 10 == 0)
            brush = vec::Gradient::linear({x, y}, {x + w, y + h},
                                          {{0.0f, c}, {1.0f, vec::Color{0.1f, 0.2f, 0.9f, 1}}});
        switch (i % 5) {
            case 0:
                s.fill(geom::FillRule::NonZero, id, brush, std::nullopt, r);
                break;
            case 1:
                s.fill(geom::FillRule::NonZero, id, brush, std::nullopt,
                       geom::RoundedRect{r, geom::RoundedRectRadii::uniform(w / 4)});
                break;
            case 2:
                // The circle takes w for both the centre offset and the radius; h is unused here.
                s.fill(geom::FillRule::NonZero, id, brush, std::nullopt,
                       geom::Ellipse::circle({x + w / 2, y + w / 2}, w / 2));
                break;
            case 3: {
                geom::BezPath p;
                // Five points 2.5133 rad apart, starting straight up at −1.5708, join every second
                // vertex of a pentagon into a star. EvenOdd leaves its central pentagon unfilled.
                for (int k = 0; k < 5; ++k) {
                    const double a = -1.5708 + k * 2.5133;
                    const geom::Point q{x + w / 2 + w / 2 * std::cos(a),
                                        y + w / 2 + w / 2 * std::sin(a)};
                    if (k == 0)
                        p.move_to(q);
                    else
                        p.line_to(q);
                }
                p.close_path();
                s.fill(geom::FillRule::EvenOdd, id, brush, std::nullopt, p);
                break;
            }
            default: {
                vec::StrokeStyle st;
                // A width from 1 to 4. Only stroked shapes draw this extra random number, so the
                // sequence depends on the order of cases.
                st.width = 1 + next() * 3;
                s.stroke(st, id, brush, std::nullopt,
                         geom::RoundedRect{r, geom::RoundedRectRadii::uniform(3)});
            }
        }
    }
}

// The renderer sits in an optional because it can only be built once the device and queue exist.
// The static in device() keeps all of it for the rest of the program.
struct Device {
    platform::gpu::Device device;
    platform::gpu::Queue queue;
    platform::gpu::Texture target;
    std::optional<vec::GpuRenderer> renderer;
};

Device& device() {
    static Device d = [] {
        namespace gpu = platform::gpu;
        Device d;
        // Only the Vulkan back end is asked for. Without an adapter or device the process exits,
        // since no GPU benchmark could run.
        gpu::Instance i = gpu::Instance::create({gpu::Backends::vulkan(), nullptr});
        auto a = i.request_adapter({});
        if (!a) {
            std::fprintf(stderr, "no hay dispositivo Vulkan\n");
            std::exit(1);
        }
        auto dq = a->request_device({"banco-escena", a->limits(), gpu::MemoryHints::Performance});
        if (!dq) {
            std::fprintf(stderr, "%s\n", dq.error().c_str());
            std::exit(1);
        }
        d.device = dq->device;
        d.queue = dq->queue;
        // A W × H Rgba8Unorm render target. COPY_SRC lets compare_gpu copy its pixels back into a
        // buffer.
        d.target = d.device.create_texture(
            {"banco-destino",
             {W, H, 1},
             1,
             1,
             gpu::TextureFormat::Rgba8Unorm,
             gpu::usage::RENDER_ATTACHMENT | gpu::usage::TEXTURE_BINDING | gpu::usage::COPY_SRC});
        auto r = vec::GpuRenderer::create(d.device, d.queue);
        if (!r) {
            std::fprintf(stderr, "%s\n", r.error().message().c_str());
            std::exit(1);
        }
        d.renderer.emplace(std::move(*r));
        return d;
    }();
    return d;
}

// The target view is made once, outside the loop. Each iteration clears, records and renders the
// scene again, and a render error stops the benchmark.
void gpu_render(benchmark::State& state, void (*draw)(vec::Scene&)) {
    Device& d = device();
    vec::Scene scene;
    const auto view = d.target.create_view();
    for (auto _ : state) {
        scene.reset();
        draw(scene);
        auto r = d.renderer->render(scene, view, W, H, BASE);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
    }
}

void record_frame(vec::Scene& s) {
    record(s, frame());
}

void gpu_frame(benchmark::State& state) {
    gpu_render(state, record_frame);
}
void gpu_stress(benchmark::State& state) {
    gpu_render(state, record_stress);
}
void cairo_stress(benchmark::State& state) {
    vec::Scene scene;
    vec::Rasteriser raster;
    const vec::RasterTarget target{pixels().data(), W, H, std::size_t(W) * 4,
                                   vec::PixelOrder::Rgba};
    for (auto _ : state) {
        scene.reset();
        record_stress(scene);
        auto r = raster.render(scene, target, BASE);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(pixels().data());
    }
}

// The GPU renderer's frame next to the cairo replay of the same scene: the largest channel
// difference away from edges and at edges (where the reference changes by more than 8).
void compare_gpu(const char* name, void (*draw)(vec::Scene&)) {
    // The reference is rendered in RGBA, the same byte order as the Rgba8Unorm target, so the two
    // buffers can be compared byte for byte. A failed GPU render exits the process.
    Device& d = device();
    vec::Scene scene;
    draw(scene);
    std::vector<std::uint8_t> want(std::size_t(W) * H * 4);
    vec::Rasteriser raster;
    (void)raster.render(scene, {want.data(), W, H, std::size_t(W) * 4, vec::PixelOrder::Rgba},
                        BASE);
    if (auto r = d.renderer->render(scene, d.target.create_view(), W, H, BASE); !r) {
        std::fprintf(stderr, "%s\n", r.error().message().c_str());
        std::exit(1);
    }
    namespace gpu = platform::gpu;
    gpu::Buffer b =
        d.device.create_buffer({"banco-lectura", std::uint64_t(W) * H * 4,
                                gpu::buffer_usage::MAP_READ | gpu::buffer_usage::COPY_DST});
    auto enc = d.device.create_command_encoder("banco-lectura");
    // Copies the whole texture into the mappable buffer at W × 4 bytes per row, matching the tight
    // layout of want.
    enc.copy_texture_to_buffer(d.target, 0, 0, {W, H, 1}, b, 0, W * 4);
    d.queue.submit({enc.finish()});
    const std::vector<std::uint8_t> got = b.read();
    int inside = 0, edge = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (std::size_t(y) * W + x) * 4;
            // A pixel counts as an edge when any neighbour within one pixel differs from it in the
            // reference by more than 8 in some channel. For example, a channel of 200 beside one
            // of 190 differs by 10, so that pixel is an edge.
            bool at_edge = false;
            for (int dy = -1; dy <= 1 && !at_edge; ++dy)
                for (int dx = -1; dx <= 1 && !at_edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                    const std::size_t j = (std::size_t(ny) * W + nx) * 4;
                    for (int c = 0; c < 4; ++c)
                        if (std::abs(int(want[j + c]) - int(want[i + c])) > 8) at_edge = true;
                }
            for (int c = 0; c < 4; ++c) {
                const int diff = std::abs(int(want[i + c]) - int(got[i + c]));
                (at_edge ? edge : inside) = std::max(at_edge ? edge : inside, diff);
            }
        }
    std::printf(
        "%s en la GPU frente a cairo: diferencia máxima %d/255 lejos de bordes, %d/255 "
        "en bordes\n",
        name, inside, edge);
}

// Each benchmark is registered once per round, giving 15 samples per name for the medians.
constexpr int ROUNDS = 15;

// Both ways must draw the same frame: largest channel difference and pixels that differ.
void compare_outputs() {
    const Frame& f = frame();
    std::vector<std::uint8_t> a(std::size_t(W) * H * 4), b(a.size());
    vec::Scene scene;
    record(scene, f);
    vec::Rasteriser raster;
    if (!raster.render(scene, {a.data(), W, H, std::size_t(W) * 4, vec::PixelOrder::Bgra}, BASE)) {
        std::fprintf(stderr, "la escena no se pudo dibujar\n");
        std::exit(1);
    }
    cairo_font_options_t* opts = unhinted_options();
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(b.data(), CAIRO_FORMAT_ARGB32, W, H, W * 4);
    cairo_t* cr = cairo_create(surface);
    draw_direct(cr, f, opts);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_options_destroy(opts);
    int max_diff = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (std::size_t k = 0; k < 4; ++k)
            d = std::max(d, std::abs(int(a[i + k]) - int(b[i + k])));
        max_diff = std::max(max_diff, d);
        differing += d > 0;
    }
    std::printf("misma imagen: diferencia máxima %d/255 en %zu de %d píxeles\n", max_diff,
                differing, W * H);
}

}  // namespace

int main(int argc, char** argv) {
    // The two ways take turns round after round, so that load coming and going on the machine
    // hits both alike; the medians over the rounds are compared.
    const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
        {"scene_1040x680/cairo_directo", cairo_direct}, {"scene_1040x680/escena_bgra", scene_bgra},
        {"scene_1040x680/escena_rgba", scene_rgba},     {"scene_1040x680/gpu", gpu_frame},
        {"stress_10000/cairo", cairo_stress},           {"stress_10000/gpu", gpu_stress},
    };
    // Registration goes round by round, six benchmarks per round, so runs of the same name are
    // spread across the whole session.
    for (int round = 0; round < ROUNDS; ++round)
        for (const auto& [name, fn] : all)
            benchmark::RegisterBenchmark(name, fn)->MinTime(0.1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // The comparisons only print. They do not affect the exit status, which depends on the timing
    // checks alone.
    compare_outputs();
    compare_gpu("marco 1040×680", record_frame);
    compare_gpu("estrés de 10.000 trazados", record_stress);
    bench_util::RoundReporter reporter(bench_util::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // A median of zero means that name did not run, and the checks that need it are skipped.
    const double direct = reporter.median("scene_1040x680/cairo_directo");
    bool within = true;
    std::printf("\n%-28s %14s %14s %8s\n", "marco 1040×680", "escena (ms)", "cairo (ms)", "razón");
    for (const char* name : {"scene_1040x680/escena_bgra", "scene_1040x680/escena_rgba"}) {
        const double ours = reporter.median(name);
        if (ours == 0 || direct == 0) continue;  // filtered out on the command line
        const double ratio = ours / direct;
        // The comparison that counts is the one in cairo's own pixel order (same output);
        // RGBA adds the swap of two channels for textures that want that order.
        const bool counts = std::string(name).ends_with("bgra");
        // Only the BGRA ratio decides the result. With cairo at 10 ms, a replay of 11.2 ms gives
        // 1.12 and passes, while 11.6 ms gives 1.16 and fails.
        if (counts) within = within && ratio <= 1.15;
        std::printf("%-28s %14.3f %14.3f %8.3f%s\n", name, ours, direct, ratio,
                    counts && ratio > 1.15 ? "  > 15%" : "");
    }
    std::printf("%s\n", within ? "la escena queda dentro del 15% de cairo directo"
                               : "la escena supera en más del 15% a cairo directo");
    // The GPU is measured against the RGBA replay, the replay in the GPU target's own pixel order,
    // and must take no longer than it.
    const double replay = reporter.median("scene_1040x680/escena_rgba");
    const double gpu = reporter.median("scene_1040x680/gpu");
    if (gpu > 0 && replay > 0) {
        const bool ok = gpu <= replay;
        within = within && ok;
        std::printf("\n%-28s %14s %14s %8s\n", "", "gpu (ms)", "cairo (ms)", "razón");
        std::printf("%-28s %14.3f %14.3f %8.3f%s\n", "marco 1040×680", gpu, replay, gpu / replay,
                    ok ? "" : "  > 1.0");
        const double sg = reporter.median("stress_10000/gpu"),
                     sc = reporter.median("stress_10000/cairo");
        // The stress timings are only reported and never affect within.
        if (sg > 0 && sc > 0)
            std::printf("%-28s %14.3f %14.3f %8.3f\n", "10.000 trazados", sg, sc, sg / sc);
        // The device's threads share the processor with whatever else runs: the load says how
        // far the wall-clock medians can be trusted.
        double load[3];
        // getloadavg returns how many samples it filled, so the line is printed only when all
        // three are available.
        if (getloadavg(load, 3) == 3)
            std::printf("carga media del sistema al terminar: %.2f %.2f %.2f\n", load[0], load[1],
                        load[2]);
    }
    benchmark::Shutdown();
    // The exit status is 1 when the BGRA replay is more than 15% slower than cairo, or when the
    // GPU frame is slower than the RGBA replay.
    return within ? 0 : 1;
}
