// Fills binned ahead on the worker pool give the walk exactly the records, parts, pieces and
// rows it would have binned itself, wherever their slices land in the frame's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../src/path_jobs.hpp"
#include "platform_vector/scene.hpp"

namespace platform::vector::path_jobs {
namespace {

using geom::BezPath;
using geom::FillRule;

struct Drawn {
    BezPath path;
    Style style;
    bool in_layer;
};

// Points on an eighth of a pixel, which the scene keeps exactly.
double q(double v) {
    return std::round(v * 8) / 8;
}

template <class T>
void expect_same(const std::vector<T>& a, const std::vector<T>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(T)), 0) << what;
}

TEST(PathJobs, RecordsTakenInOrderAreThoseBinnedInPlace) {
    // Stars covered along sample lines, a slab with boxes and rows of edge tiles, strokes and
    // small shapes, enough for several pieces of work, some cut by a layer's clip.
    std::vector<Drawn> drawn;
    std::uint32_t seed = 3;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 70; ++i) {
        const double x = q(next() * 260), y = q(next() * 160), w = q(6 + next() * 40);
        BezPath p;
        if (i % 3 == 0) {
            for (int k = 0; k < 5; ++k) {
                const double a = -1.5708 + k * 2.5133;
                const geom::Point pt{q(x + w / 2 + w / 2 * std::cos(a)),
                                     q(y + w / 2 + w / 2 * std::sin(a))};
                if (k == 0)
                    p.move_to(pt);
                else
                    p.line_to(pt);
            }
            p.close_path();
        } else {
            p.move_to({x, y});
            p.line_to({q(x + w), q(y + w / 3)});
            p.curve_to({q(x + w * 1.2), q(y + w)}, {x, q(y + w * 1.1)}, {q(x + w / 4), q(y + w)});
            p.close_path();
        }
        StrokeStyle st;
        st.width = q(1 + next() * 3);
        const Style style = i % 4 == 1   ? Style::stroke(st)
                            : i % 3 == 0 ? Style::fill(FillRule::EvenOdd)
                                         : Style::fill(FillRule::NonZero);
        drawn.push_back({p, style, i >= 40});
    }
    BezPath slab;
    slab.move_to({10.25, 8.5});
    slab.line_to({290.5, 20.125});
    slab.line_to({280.75, 190.5});
    slab.line_to({15.5, 180.875});
    slab.close_path();
    drawn.push_back({slab, Style::fill(FillRule::NonZero), true});

    Scene s;
    const geom::Rect clip{20.5, 12.25, 270.75, 170.5};
    bool open = false;
    for (const Drawn& d : drawn) {
        if (d.in_layer && !open) {
            s.push_layer({}, 0.5f, geom::Affine{}, clip);
            open = true;
        }
        if (d.style.is_stroke())
            s.stroke(d.style.stroke_style(), geom::Affine{}, Color{0, 0, 0, 1}, std::nullopt,
                     d.path);
        else
            s.fill(d.style.fill_rule(), geom::Affine{}, Color{0, 0, 0, 1}, std::nullopt, d.path);
    }
    s.pop_layer();

    WorkerPool pool(3);
    Jobs jobs;
    jobs.plan(s.encoding(), 300, 200);
    jobs.run(pool);
    tiles::Buffers taken, placed;
    tiles::Tiler tiler;
    std::vector<outline::Line> lines, clip_lines;
    BezPath clip_path;
    geom::append_rect(clip_path, clip);
    lines_of(clip_path, Style::fill(FillRule::NonZero), geom::Affine{}, clip_lines);
    const tiles::Bounds whole{0, 0, 300, 200};
    const tiles::Bounds cut = clip_bounds(clip_lines, whole);
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const tiles::Bounds& b = drawn[k].in_layer ? cut : whole;
        ASSERT_TRUE(jobs.take(k, b, std::uint32_t(k), taken)) << k;
        const std::size_t first = placed.records.size();
        lines_of(drawn[k].path, drawn[k].style, geom::Affine{}, lines);
        tiler.fill(lines,
                   !drawn[k].style.is_stroke() && drawn[k].style.fill_rule() == FillRule::EvenOdd,
                   std::uint32_t(k), b, placed);
        tiles::group(placed, first);
        for (std::size_t i = 0; i < placed.parts.size(); ++i)
            placed.parts[i].paint = taken.parts[i].paint;
    }
    expect_same(taken.records, placed.records, "records");
    expect_same(taken.parts, placed.parts, "parts");
    expect_same(taken.segments, placed.segments, "segments");
    expect_same(taken.rows, placed.rows, "rows");
    bool exact = false;
    for (const tiles::Record& p : placed.parts) exact = exact || (p.flags & tiles::kind::EXACT);
    EXPECT_TRUE(exact);
    // Bounds other than those planned are not taken.
    EXPECT_FALSE(jobs.take(drawn.size() - 1, whole, 0, taken));
    EXPECT_FALSE(jobs.take(drawn.size(), whole, 0, taken));
}

TEST(PathJobs, LayersHoldingABlendedLayerAreNamed) {
    // The walk must keep these as layers of their own: a layer blended with its backdrop sees
    // its parent's content alone.
    Scene s;
    const geom::Rect r{0, 0, 50, 50};
    s.push_layer({}, 1.0f, geom::Affine{}, r);                                 // 0
    s.push_layer({}, 1.0f, geom::Affine{}, r);                                 // 1
    s.push_layer({Mix::Multiply, Compose::SrcOver}, 1.0f, geom::Affine{}, r);  // 2
    s.pop_layer();
    s.pop_layer();
    s.push_luminance_mask_layer(1.0f, geom::Affine{}, r);  // 3
    s.pop_layer();
    s.pop_layer();
    s.push_layer({Mix::Normal, Compose::DestOut}, 1.0f, geom::Affine{}, r);  // 4, at the top
    s.pop_layer();
    Jobs jobs;
    jobs.plan(s.encoding(), 60, 60);
    EXPECT_EQ(jobs.backdrops(), (std::set<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace platform::vector::path_jobs
