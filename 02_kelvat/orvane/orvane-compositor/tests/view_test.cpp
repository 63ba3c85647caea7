/*
 * Tests the contract of V's builder chain as the tests expect it. Each builder takes the value,
 * changes a field and hands it back, so chains and `v = std::move(v).x(...)` reassignments keep
 * what earlier builders set. Text and children builders replace the whole record or list, while
 * semantics and rare builders merge into one shared record. The grid test goes further, through
 * `render::montaje::mount` and `LayoutTree::compute`, to check the style becomes real rectangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common.hpp"
#include "orvane_compositor/mount.hpp"

using namespace orvane_compositor;

// This is the baseline the other tests build on: every optional is unset, including `rare`, until
// a builder that needs it runs.
TEST(View, FreshViewHasEveryDefault) {
    V v;
    const auto& f = v.fields();
    EXPECT_FALSE(f.text);
    EXPECT_TRUE(f.children.empty());
    EXPECT_FALSE(f.on_click);
    EXPECT_FALSE(f.opacity);
    EXPECT_FALSE(f.semantics);
    EXPECT_EQ(f.radius, 0.0);
    EXPECT_FALSE(f.paint_with);
    EXPECT_FALSE(f.background);
    EXPECT_FALSE(f.hover_background);
    EXPECT_FALSE(f.over_layer);
    EXPECT_FALSE(f.clip);
    EXPECT_FALSE(f.rare);
    EXPECT_EQ(f.style, Style{});
}

TEST(View, TextReplacesTheWholeRecord) {
    TextSpec custom;
    custom.family = "Liberation Mono";
    custom.max_lines = 2;
    custom.align = 0;
    custom.weight = 700;
    // `text` builds a fresh record after `text_spec`, so the custom family, max_lines, align and
    // weight are lost. The record returns to its defaults: align 1, weight 400, line_height 1.2,
    // width 100.
    V v = V{}.text_spec(custom).text("hola", 14, Color{1, 0, 0, 1});
    const TextSpec& t = *v.fields().text;
    EXPECT_EQ(t.content, "hola");
    EXPECT_EQ(t.size, 14.0f);
    EXPECT_EQ(t.color, (Color{1, 0, 0, 1}));
    EXPECT_FALSE(t.family);
    EXPECT_FALSE(t.max_lines);
    EXPECT_EQ(t.align, 1);
    EXPECT_EQ(t.weight, 400.0f);
    EXPECT_EQ(t.line_height, 1.2f);
    EXPECT_EQ(t.width, 100.0f);
}

TEST(View, SemanticsBuildersKeepEachOther) {
    // Each semantics builder sets one field of the same record, whichever order they run in.
    V a = V{}.role(0).aria_label("Guardar");
    EXPECT_EQ(a.fields().semantics->role, 0);
    EXPECT_EQ(*a.fields().semantics->aria_label, "Guardar");
    V b = V{}.aria_label("Abrir").role(7);
    EXPECT_EQ(*b.fields().semantics->aria_label, "Abrir");
    EXPECT_EQ(b.fields().semantics->role, 7);
    // `aria_pressed` on its own also gives role 32 and leaves aria_label unset.
    V c = V{}.aria_pressed(true);
    EXPECT_EQ(c.fields().semantics->role, 32);
    EXPECT_EQ(c.fields().semantics->aria_pressed, std::optional<bool>(true));
    EXPECT_FALSE(c.fields().semantics->aria_label);
}

// EXPECT_EQ can never pass for NaN, so the NaN row only passes if the builder stores exactly 0.
// `rare` is dereferenced without a check, so `backdrop_blur` must create it.
TEST(View, BackdropBlurStoresNegativeAndNanAsZero) {
    const float cases[][2] = {
        {-3.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {2.5f, 2.5f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        V v = V{}.backdrop_blur(c[0]);
        EXPECT_EQ(*v.fields().rare->backdrop_blur, c[1]);
    }
}

TEST(View, RareRecordCreatedOnceAndFieldsKept) {
    V v = V{}.radius_corners(1, 2, 3, 4);
    const ViewRare<Msg>* first = v.fields().rare.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->image_fit, 4);  // the rest at its defaults
    EXPECT_FALSE(first->focus_id);
    // The pointer comparison on the next line proves later rare builders reuse the record made by
    // `radius_corners` rather than allocating a new one.
    v = std::move(v).drag_payload(9).on_double_tap(Msg{3, "x"});
    EXPECT_EQ(v.fields().rare.get(), first);
    EXPECT_EQ(v.fields().rare->radius_corners, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(v.fields().rare->drag_payload, std::optional<std::uint64_t>(9));
    EXPECT_EQ(v.fields().rare->on_double_tap, (Msg{3, "x"}));
}

TEST(View, SecondClosureReplacesAndReleasesTheFirst) {
    auto token = std::make_shared<int>(1);
    std::weak_ptr<int> watch = token;
    V v =
        V{}.paint_with([token](platform::vector::Scene&, orvane_text::Typesetter&, LayoutRect) {});
    // After this reset only the closure holds `token`, so `watch` tracks the closure's lifetime.
    token.reset();
    EXPECT_FALSE(watch.expired());
    int called = 0;
    // Replacing `paint_with` must destroy the first closure; that drops the last `token` owner and
    // expires `watch`.
    v = std::move(v).paint_with(
        [&called](platform::vector::Scene&, orvane_text::Typesetter&, LayoutRect) { ++called; });
    EXPECT_TRUE(watch.expired());

    auto counter = std::make_shared<int>(0);
    std::weak_ptr<int> w2 = counter;
    V c = V{}.on_click_at([counter](float, float, float, float) -> std::optional<Msg> {
        return Msg{*counter, ""};
    });
    const auto shared = c.fields().rare->on_click_at;  // a copy shares the closure
    counter.reset();
    c = std::move(c).on_click_at([](float x, float, float, float) -> std::optional<Msg> {
        return Msg{static_cast<int>(x), ""};
    });
    EXPECT_FALSE(w2.expired());  // still held by the copy
    // The replacement closure casts x to int, so x = 5 gives id 5. This shows the new closure is
    // installed even though the old one is still alive.
    EXPECT_EQ((*c.fields().rare->on_click_at)(5, 0, 0, 0)->id, 5);
}

TEST(View, ChildrenReplacesThePreviousList) {
    std::vector<V> a;
    a.push_back(box(1, 1));
    a.push_back(box(2, 2));
    std::vector<V> b;
    b.push_back(box(3, 3));
    // The second list of one replaces the first list of two rather than appending, so the size is
    // 1, not 3.
    V v = V{}.children(std::move(a)).children(std::move(b));
    ASSERT_EQ(v.fields().children.size(), 1u);
}

TEST(View, AssigningABuilderResultBackToItsViewKeepsEverything) {
    const Color red{1, 0, 0, 1};
    std::vector<V> kids;
    kids.push_back(box(1, 1));
    kids.push_back(box(2, 2));
    V v = V{}.text("hola", 12, red).children(std::move(kids)).focus_id(3);
    // Moving `v` into the builder and assigning the result back to `v` must not lose the text,
    // children or rare fields set earlier.
    v = std::move(v).background(red);
    v = std::move(v).cursor(2);
    const auto& f = v.fields();
    ASSERT_EQ(f.children.size(), 2u);
    ASSERT_TRUE(f.text);
    EXPECT_EQ(f.text->content, "hola");
    EXPECT_EQ(f.background, std::optional<Color>(red));
    ASSERT_TRUE(f.rare);
    EXPECT_EQ(f.rare->focus_id, std::optional<std::uint64_t>(3));
    EXPECT_EQ(f.rare->cursor, std::optional<std::uint8_t>(2));
}

// The grid builders set one field of the style each, keeping the rest; mounted, the style
// lays the children out as a grid.
TEST(View, GridBuildersFillTheStyleThatMountingLaysOut) {
    namespace pf = platform::flex;
    std::vector<V> cells;
    cells.push_back(V{});
    cells.push_back(V{}.grid_area("main"));
    cells.push_back(V{}.style(prueba::caja(20, 10))
                        .grid_row({pf::GridLine::line(2), {}})
                        .grid_column({pf::GridLine::span(2), {}})
                        .justify_self(pf::AlignItems::Center));
    // Columns resolve on the 300-wide root as 100 points, then two `fr(1)` tracks sharing the
    // remaining 200, so 100 each. Auto rows are 30 high.
    V root = V{}.style(prueba::caja(300, 100))
                 .display(pf::Display::Grid)
                 .grid_template_columns({pf::TrackGroup{pf::TrackGroup::Repeat::Count, 1,
                                                        {pf::TrackSize::points(100)},
                                                        {{}, {"main"}}},
                                         pf::TrackGroup{pf::TrackGroup::Repeat::Count, 2,
                                                        {pf::TrackSize::fr(1)},
                                                        {}}})
                 .grid_auto_rows({pf::TrackSize::points(30)})
                 .grid_template_areas({". main"})
                 .grid_auto_flow(pf::GridAutoFlow::RowDense)
                 .justify_items(pf::AlignItems::Stretch)
                 .children(std::move(cells));
    const Style& s = root.fields().style;
    EXPECT_EQ(s.size.width, pf::Dimension::points(300));  // kept by the grid builders
    EXPECT_EQ(s.grid_auto_flow, pf::GridAutoFlow::RowDense);
    EXPECT_EQ(s.grid_template_areas, std::vector<std::string>{". main"});
    EXPECT_EQ(s.justify_items, pf::AlignItems::Stretch);

    orvane_layout::LayoutTree t;
    Mounted<Msg> m = render::montaje::mount(t, std::move(root));
    // Laid out at the root's own 300 by 100; an empty result would fail the assert.
    auto laid = t.compute(m.root, 300, 100);
    ASSERT_TRUE(laid);
    const auto at = [&](std::size_t i) { return *laid->get(m.nodes[i].layout_node); };
    EXPECT_EQ(at(1), (LayoutRect{0, 0, 100, 30}));
    EXPECT_EQ(at(2), (LayoutRect{100, 0, 100, 30}));  // in the area named "main"
    EXPECT_EQ(at(3), (LayoutRect{90, 30, 20, 10}));   // two columns wide, centred
    // Four nodes: the root and the three cells, which `at(1)` to `at(3)` read.
    EXPECT_EQ(m.nodes.size(), 4u);
}
