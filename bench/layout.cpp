// Mounting and laying out a view tree of about 2,000 nodes, once built of flex containers and
// once of grids: the first frame (a fresh mount into a new layout tree) against an unchanged
// next frame (every layout node recycled, the engine's cache valid). For both trees the
// unchanged frame must cost at most a quarter of the first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench_util.hpp"
#include "orvane_compositor/census.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_compositor/mount.hpp"
#include "prueba/caja.hpp"

namespace {

using namespace orvane_compositor;
namespace pf = platform::flex;

// Message type the views carry; the only value put in it is the card index, through
// on_click(Msg{i}), and nothing in this file dispatches it.
struct Msg {
    int id = 0;
};
using V = View<Msg>;

// Shared colour for every label, avatar and badge in both trees.
const Color INK{0.1f, 0.1f, 0.1f, 1.0f};

// Six padded labels: twelve nodes.
std::vector<V> six_tags() {
    std::vector<V> tags;
    for (int k = 0; k < 6; ++k) {
        Style tag;
        // Four points of padding on every side of each tag container, which holds exactly one text
        // node.
        tag.padding = pf::Edges<pf::Dimension>::all(pf::Dimension::points(4));
        std::vector<V> label;
        label.push_back(V{}.text("etiqueta " + std::to_string(k), 11, INK));
        tags.push_back(
            V{}.style(tag).background(Color{0.9f, 0.9f, 1, 1}).children(std::move(label)));
    }
    return tags;
}

// 105 cards of 19 nodes under a column root, plus four boxes: 2,000 nodes.
V tree() {
    std::vector<V> cards;
    for (int i = 0; i < 105; ++i) {
        // Built anew for each card because children(std::move(...)) consumes the vector.
        std::vector<V> tags = six_tags();
        Style tag_row;
        // Four-point gaps on both axes, and wrapping lets the six tags move onto further lines
        // when the row is too narrow for them.
        tag_row.gap = {pf::Dimension::points(4), pf::Dimension::points(4)};
        tag_row.flex_wrap = pf::FlexWrap::Wrap;
        Style column;
        column.flex_direction = pf::FlexDirection::Column;
        std::vector<V> texts;
        texts.push_back(V{}.text("Miembro número " + std::to_string(i), 14, INK));
        // The minute is 10 + i % 50, so it stays between 10 and 59: card 104 gets 10 + 4 = 14,
        // "10:14".
        texts.push_back(V{}.text("Presente desde las 10:" + std::to_string(10 + i % 50), 12, INK));
        Style spacer;
        // flex_grow 1 makes this empty node take whatever main-axis space the card has left over.
        spacer.flex_grow = 1;
        std::vector<V> body;
        body.push_back(V{}.style(prueba::caja(32, 32)).radius(16).background(INK));
        body.push_back(V{}.style(column).children(std::move(texts)));
        body.push_back(V{}.style(spacer));
        body.push_back(V{}.style(tag_row).children(std::move(tags)));
        Style card;
        card.padding = pf::Edges<pf::Dimension>::all(pf::Dimension::points(8));
        card.gap = {pf::Dimension::points(8), pf::Dimension::points(8)};
        card.align_items = pf::AlignItems::Center;
        // Each card gets its own click message and focus id from its index, so no two cards share
        // either.
        cards.push_back(V{}.style(card)
                            .on_click(Msg{i})
                            .focus_id(static_cast<std::uint64_t>(i))
                            .children(std::move(body)));
    }
    // Together with the cards these make the total: 105 × 19 = 1995, plus four boxes and the root,
    // 2000.
    for (int k = 0; k < 4; ++k) cards.push_back(V{}.style(prueba::caja(100, 10)));
    Style root;
    root.flex_direction = pf::FlexDirection::Column;
    // percent(1) on both axes sizes the root from the whole available W × H.
    root.size = {pf::Dimension::percent(1), pf::Dimension::percent(1)};
    return V{}.style(root).children(std::move(cards));
}

// Shorthand for a label in ink, used by the grid cards.
V text(std::string s, float size) {
    return V{}.text(std::move(s), size, INK);
}

// Wraps a track list and its count into one TrackGroup; the card rows below pass a single
// automatic track with count 3 for the three rows named in the area template.
pf::TrackGroup group(std::vector<pf::TrackSize> t, std::uint16_t count = 1) {
    pf::TrackGroup g;
    g.count = count;
    g.tracks = std::move(t);
    return g;
}

// The same 105 members as grid cards of 19 nodes (avatar, name, time, badge, spacer and a
// grid of six tags) under a grid of auto-filled columns, plus four boxes: 2,000 nodes.
V grid_tree() {
    std::vector<V> cards;
    for (int i = 0; i < 105; ++i) {
        std::vector<V> tags = six_tags();
        Style tag_grid;
        tag_grid.gap = {pf::Dimension::points(4), pf::Dimension::points(4)};
        std::vector<V> body;
        // grid_area ties each child to a name in the card's grid_template_areas, so the order of
        // push_back does not decide placement.
        body.push_back(V{}.style(prueba::caja(32, 32)).radius(16).background(INK).grid_area(
            "avatar"));
        body.push_back(text("Miembro número " + std::to_string(i), 14).grid_area("name"));
        body.push_back(text("Presente desde las 10:" + std::to_string(10 + i % 50), 12)
                           .grid_area("time"));
        body.push_back(V{}.style(prueba::caja(8, 8)).radius(4).background(INK).grid_area("badge"));
        // Bare view with no style or content, present only to fill the "spacer" area.
        body.push_back(V{}.grid_area("spacer"));
        // Three automatic columns for six tags, so they fall into two rows of three.
        body.push_back(V{}.style(tag_grid)
                           .display(pf::Display::Grid)
                           .grid_template_columns({group({pf::TrackSize::automatic()}, 3)})
                           .children(std::move(tags))
                           .grid_area("tags"));
        Style card;
        card.padding = pf::Edges<pf::Dimension>::all(pf::Dimension::points(8));
        // Eight-point gaps on one axis and four on the other, where the flex card uses eight on
        // both.
        card.gap = {pf::Dimension::points(8), pf::Dimension::points(4)};
        card.align_items = pf::AlignItems::Center;
        cards.push_back(
            V{}.style(card)
                .display(pf::Display::Grid)
                .grid_template_columns({group({pf::TrackSize::points(32),
                                               pf::TrackSize::fr(1), pf::TrackSize::automatic()})})
                .grid_template_rows({group({pf::TrackSize::automatic()}, 3)})
                .grid_template_areas({"avatar name badge", "avatar time spacer", "tags tags tags"})
                .on_click(Msg{i})
                .focus_id(static_cast<std::uint64_t>(i))
                .children(std::move(body)));
    }
    for (int k = 0; k < 4; ++k) cards.push_back(V{}.style(prueba::caja(100, 10)));
    // Each auto-filled column is at least 300 points and at most one fr share; at W = 1280 with
    // 8-point gaps, four columns take 4 × 300 + 3 × 8 = 1224 points, and a fifth would need 1532.
    pf::TrackGroup fill = group({pf::TrackSize::minmax({pf::TrackBreadth::Kind::Points, 300},
                                                       {pf::TrackBreadth::Kind::Fr, 1})});
    fill.repeat = pf::TrackGroup::Repeat::AutoFill;
    Style root;
    root.size = {pf::Dimension::percent(1), pf::Dimension::percent(1)};
    root.gap = {pf::Dimension::points(8), pf::Dimension::points(8)};
    return V{}.style(root).display(pf::Display::Grid).grid_template_columns({fill}).children(
        std::move(cards));
}

// One typesetter shared by every benchmark and frame, constructed on the first call.
orvane_text::Typesetter& typesetter() {
    static orvane_text::Typesetter ts;
    return ts;
}

// Viewport size given to every layout pass.
constexpr float W = 1280, H = 800;

// Tree chooses the builder, flex or grid, so one body serves both registrations.
template <V (*Tree)()>
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        // Building the view and the empty layout tree stays outside the timing; only mount and
        // layout are measured.
        state.PauseTiming();
        V view = Tree();
        auto layout_tree = std::make_unique<orvane_layout::LayoutTree>();
        state.ResumeTiming();
        // No retained state and no previous mount, so nothing can be recycled and every layout
        // node is created.
        auto m = render::retenido::mount_incremental_reciclando<Msg>(*layout_tree, std::move(view),
                                                                     std::nullopt, std::nullopt);
        auto laid = render::medicion::compute_with_text(*layout_tree, m.mounted.root, W, H,
                                                        m.mounted.measures, typesetter());
        benchmark::DoNotOptimize(laid);
        // Tearing down the layout tree is also left out of the measured time.
        state.PauseTiming();
        layout_tree.reset();
        state.ResumeTiming();
    }
}
// Name replaces the template spelling, so main can find the medians as "BM_FirstFrame" plus the
// suffix "" or "Grid".
BENCHMARK(BM_FirstFrame<tree>)->Name("BM_FirstFrame")->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_FirstFrame<grid_tree>)
    ->Name("BM_FirstFrameGrid")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7);

template <V (*Tree)()>
void BM_UnchangedFrame(benchmark::State& state) {
    // The setup mount and layout happen once, before the loop, so the first iteration already has
    // a full previous frame to recycle.
    orvane_layout::LayoutTree layout_tree;
    auto m = render::retenido::mount_incremental_reciclando<Msg>(layout_tree, Tree(), std::nullopt,
                                                                 std::nullopt);
    auto laid = render::medicion::compute_with_text(layout_tree, m.mounted.root, W, H,
                                                    m.mounted.measures, typesetter());
    std::optional<render::retenido::RetainedLayout> retained = std::move(m.retained);
    std::optional<Mounted<Msg>> previous = std::move(m.mounted);
    std::optional<orvane_layout::ComputedLayout> table = std::move(*laid);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh view each iteration, because mounting consumes it by move; it is built outside
        // the timing.
        V view = Tree();
        state.ResumeTiming();
        auto next = render::retenido::mount_incremental_reciclando<Msg>(
            layout_tree, std::move(view), std::move(retained), std::move(previous));
        auto again = render::medicion::compute_with_text(layout_tree, next.mounted.root, W, H,
                                                         next.mounted.measures, typesetter(),
                                                         std::move(table));
        if (!next.recycled || !again) state.SkipWithError("el marco no se recicló");
        // Carry this frame's state forward as the input of the next one.
        retained = std::move(next.retained);
        previous = std::move(next.mounted);
        table = std::move(*again);
    }
}
BENCHMARK(BM_UnchangedFrame<tree>)
    ->Name("BM_UnchangedFrame")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7);
BENCHMARK(BM_UnchangedFrame<grid_tree>)
    ->Name("BM_UnchangedFrameGrid")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // censo_rec fills these pairs; only the first member is printed, as the node count.
    std::pair<std::uint64_t, std::uint64_t> flex_counts{0, 0}, grid_counts{0, 0};
    censo_rec(tree(), flex_counts);
    censo_rec(grid_tree(), grid_counts);
    bench_util::RoundReporter reporter(bench_util::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool ok = true;
    std::printf("%-6s %7s %22s %26s %12s\n", "árbol", "nodos", "primer marco (mediana)",
                "marco sin cambios (mediana)", "proporción");
    // Each suffix matches a Name given at registration, so the same lookup finds the flex and the
    // grid medians.
    for (const auto& [label, suffix, nodes] :
         {std::tuple{"flex", "", flex_counts.first}, std::tuple{"grid", "Grid", grid_counts.first}}) {
        const double first = reporter.median(std::string("BM_FirstFrame") + suffix);
        const double unchanged = reporter.median(std::string("BM_UnchangedFrame") + suffix);
        // If the first-frame median is not positive the ratio is 0; a first frame of 2000 µs and
        // an unchanged one of 400 µs give 0.2, which passes.
        const double ratio = first > 0 ? unchanged / first : 0;
        // ok stays true only if both trees pass.
        ok = ok && ratio <= 0.25;
        std::printf("%-6s %7llu %19.1f µs %23.1f µs %6.3f %s\n", label,
                    static_cast<unsigned long long>(nodes), first, unchanged, ratio,
                    ratio <= 0.25 ? "cumple" : "NO CUMPLE");
    }
    std::printf("límite de la proporción: 0.25\n");
    benchmark::Shutdown();
    // A nonzero exit status reports that at least one tree broke the 0.25 limit.
    return ok ? 0 : 1;
}
