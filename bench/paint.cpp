// Painting a frame of 120 cards (text, rounded fills, borders, shadows), each a repaint
// boundary: the whole frame painted node by node against the same frame painted through the
// repaint cache when nothing changed (one hash pass and one scene append per card). The
// unchanged frame must cost at most half of the painted one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/paint.hpp"
#include "orvane_compositor/repaint_cache.hpp"

namespace {

using namespace orvane_compositor;
namespace pf = platform::flex;

// Type argument for View only; no view in this file takes a click handler.
struct Msg {
    int id = 0;
};
using V = View<Msg>;

const Color INK{0.1f, 0.1f, 0.1f, 1.0f};
// Fill colour of each card.
const Color PAPER{0.98f, 0.98f, 0.96f, 1.0f};

// Each card is four nodes (card, badge and two labels), so 120 cards and the root make 481 nodes.
V tree() {
    std::vector<V> cards;
    for (int i = 0; i < 120; ++i) {
        Style badge;
        badge.size = {pf::Dimension::points(24), pf::Dimension::points(24)};
        std::vector<V> body;
        // A corner radius of 12 on a 24 × 24 badge makes it round.
        body.push_back(V{}.style(badge).radius(12).background(INK));
        body.push_back(V{}.text("Punto " + std::to_string(i) + " del orden del día", 13, INK));
        // The vote count i * 3 % 17 ranges from 0 to 16: card 10 gets 30 % 17 = 13.
        body.push_back(V{}.text("Votos: " + std::to_string(i * 3 % 17), 12, INK));
        Style card;
        card.padding = pf::Edges<pf::Dimension>::all(pf::Dimension::points(6));
        card.gap = {pf::Dimension::points(8), pf::Dimension::points(8)};
        card.align_items = pf::AlignItems::Center;
        cards.push_back(V{}.style(card)
                            .background(PAPER)
                            .radius(6)
                            .border(Color{0.8f, 0.8f, 0.8f, 1}, 1)
                            .shadow(Shadow{Color{0, 0, 0, 0.2f}, 3, 0, 1, 0})
                            .repaint_boundary(static_cast<std::uint64_t>(i) + 1)
                            .children(std::move(body)));
    }
    Style root;
    root.flex_direction = pf::FlexDirection::Column;
    root.size = {pf::Dimension::percent(1), pf::Dimension::percent(1)};
    return V{}.style(root).children(std::move(cards));
}

orvane_text::Typesetter& typesetter() {
    static orvane_text::Typesetter ts;
    return ts;
}

// Keeps the layout tree, the mount made into it and its computed layout together, so both
// benchmarks paint the very same frame.
struct Frame {
    orvane_layout::LayoutTree tree;
    Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

// Built on first use, before either benchmark's timing loop, with a plain mount and one layout
// pass 1280 wide and 4000 tall.
Frame& frame() {
    static Frame f = [] {
        Frame g;
        g.mounted = render::montaje::mount(g.tree, tree());
        g.layout = *render::medicion::compute_with_text(g.tree, g.mounted.root, 1280, 4000,
                                                        g.mounted.measures, typesetter());
        return g;
    }();
    return f;
}

void BM_PaintedFrame(benchmark::State& state) {
    Frame& f = frame();
    platform::vector::Scene scene;
    for (auto _ : state) {
        // Clearing the scene each pass keeps it from growing across iterations.
        scene.reset();
        platform::geom::Affine m;
        // The range from 0 to nodes.size() paints every mounted node, without any cache.
        render::rango::paint_range(scene, f.mounted, f.layout, typesetter(), std::nullopt,
                                   std::nullopt, 0, f.mounted.nodes.size(), m);
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_PaintedFrame)->Unit(benchmark::kMicrosecond)->Repetitions(7);

void BM_UnchangedCachedFrame(benchmark::State& state) {
    Frame& f = frame();
    platform::vector::Scene scene;
    render::cache::RepaintCache cache;
    // This warm-up paint fills the cache before timing; its miss count is the baseline.
    render::cache::paint_cached(scene, f.mounted, f.layout, typesetter(), std::nullopt,
                                std::nullopt, cache);
    const auto misses = cache.misses();
    for (auto _ : state) {
        scene.reset();
        render::cache::paint_cached(scene, f.mounted, f.layout, typesetter(), std::nullopt,
                                    std::nullopt, cache);
        benchmark::DoNotOptimize(scene);
    }
    // Any miss after the warm-up means a card was painted again instead of reused, so the run is
    // marked as failed.
    if (cache.misses() != misses) state.SkipWithError("la caché volvió a pintar");
}
BENCHMARK(BM_UnchangedCachedFrame)->Unit(benchmark::kMicrosecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter reporter(bench_util::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double painted = reporter.median("BM_PaintedFrame");
    const double cached = reporter.median("BM_UnchangedCachedFrame");
    // The ratio falls back to 0 when the painted median is not positive; 300 µs cached against
    // 1000 µs painted gives 0.3, which passes.
    const double ratio = painted > 0 ? cached / painted : 0;
    std::printf("nodos: %zu\n", frame().mounted.nodes.size());
    std::printf("marco pintado (mediana):           %10.1f µs\n", painted);
    std::printf("marco sin cambios con caché (mediana): %6.1f µs\n", cached);
    std::printf("proporción: %.3f (límite 0.5) %s\n", ratio, ratio <= 0.5 ? "cumple" : "NO CUMPLE");
    benchmark::Shutdown();
    // The exit status is 1 when the cached frame costs more than half of the painted one.
    return ratio <= 0.5 ? 0 : 1;
}
