#include "orvane_widget_dock_rail/dock_rail.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace orvane_widget_dock_rail;
using V = orvane_compositor::View<int>;
namespace pf = platform::flex;

DockRailStyle test_style() {
    DockRailStyle s;
    s.rail_background = Color{0.1f, 0.1f, 0.1f, 1.0f};
    s.active_background = Color{0.2f, 0.2f, 0.2f, 0.8f};
    s.hover_fill = Color{0.3f, 0.3f, 0.3f, 1.0f};
    s.accent = Color{1.0f, 0.0f, 0.0f, 1.0f};
    s.foreground = Color{0.0f, 0.0f, 1.0f, 0.5f};
    return s;
}

DockRailHooks<int> test_hooks() {
    DockRailHooks<int> h;
    h.glyph = [](std::uint64_t id) { return "g" + std::to_string(id); };
    h.select = [](std::uint64_t id) { return int(id) + 100; };
    return h;
}

std::vector<DockRailItem> items() {
    std::vector<DockRailItem> v(3);
    for (std::uint64_t i = 0; i < 3; ++i) v[i].id = i;
    v[1].active = true;
    v[1].label = "segundo";
    v[2].marked = true;
    return v;
}

TEST(DockRail, WithoutItemsOnlyTheRailIsDrawn) {
    V rail = dock_rail_view_core_at<int>({}, 52.0f, false, test_style(), test_hooks());
    const auto& f = rail.fields();
    EXPECT_TRUE(f.children.empty());
    EXPECT_EQ(f.style.size.width, pf::Dimension::points(52.0f));
    EXPECT_EQ(f.style.flex_direction, pf::FlexDirection::Column);
    EXPECT_EQ(f.style.flex_shrink, 0.0f);
    EXPECT_EQ(f.radius, 5.0);
    EXPECT_EQ(*f.background, test_style().rail_background);
    ASSERT_TRUE(f.rare && f.rare->on_drop);
    EXPECT_FALSE((*f.rare->on_drop)(7).has_value());
}

TEST(DockRail, ButtonsWithStripBodyAndSpacer) {
    for (bool side : {false, true}) {
        SCOPED_TRACE(side);
        V rail = dock_rail_view_core_at<int>(items(), 52.0f, side, test_style(), test_hooks());
        const auto& bs = rail.fields().children;
        ASSERT_EQ(bs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& b = bs[i].fields();
            EXPECT_EQ(b.semantics->role, ROLE_RAIL_ITEM);
            EXPECT_EQ(b.semantics->aria_pressed, i == 1);
            EXPECT_EQ(b.style.size.height, pf::Dimension::points(42.0f));
            ASSERT_EQ(b.children.size(), 3u);
            const auto& strip = b.children[side ? 2 : 0].fields();
            const auto& body = b.children[1].fields();
            const auto& spacer = b.children[side ? 0 : 2].fields();
            EXPECT_EQ(strip.radius, 2.0);
            EXPECT_FALSE(spacer.background.has_value());
            EXPECT_EQ(body.style.flex_grow, 1.0f);
            EXPECT_EQ(body.children[0].fields().text->content, "g" + std::to_string(i));
            ASSERT_TRUE(b.rare && b.rare->on_click_at);
            EXPECT_EQ((*b.rare->on_click_at)(1, 2, 3, 4), std::optional<int>(int(i) + 100));
            EXPECT_EQ(b.rare->drag_payload, std::optional<std::uint64_t>(i));
            if (i == 1) {
                EXPECT_EQ(*strip.background, test_style().accent);
                EXPECT_EQ(*b.background, test_style().active_background);
                const std::array<double, 4> corners =
                    side ? std::array<double, 4>{8, 0, 0, 8} : std::array<double, 4>{0, 8, 8, 0};
                EXPECT_EQ(*b.rare->radius_corners, corners);
                EXPECT_EQ(*b.semantics->aria_label, "segundo");
                EXPECT_EQ(body.children[0].fields().text->color, test_style().accent);
            } else {
                EXPECT_FALSE(b.background.has_value());
                EXPECT_FALSE(b.semantics->aria_label);  // no label of its own
            }
            if (i == 2) {
                EXPECT_FLOAT_EQ(strip.background->a, 0.42f);
                const Color g = body.children[0].fields().text->color;
                EXPECT_FLOAT_EQ(g.r, 0.42f);
                EXPECT_FLOAT_EQ(g.b, 0.58f);
                EXPECT_FLOAT_EQ(g.a, 0.5f);
            }
            if (i == 0) {
                EXPECT_FALSE(strip.background.has_value());
            }
        }
    }
}

TEST(DockRail, BlurClearsTheRailAndDimsTheActiveButton) {
    auto s = test_style();
    s.blur = 6.0f;
    s.idle_background = Color{0.5f, 0.5f, 0.5f, 1.0f};
    V rail = dock_rail_view_core_at<int>(items(), 52.0f, false, s, test_hooks());
    EXPECT_EQ(rail.fields().background->a, 0.0f);
    const auto& active_button = rail.fields().children[1].fields();
    EXPECT_FLOAT_EQ(active_button.background->a, 0.8f * 0.55f);
    EXPECT_EQ(active_button.rare->backdrop_blur, std::optional<float>(6.0f));
    const auto& other_button = rail.fields().children[0].fields();
    EXPECT_EQ(*other_button.background, *s.idle_background);
    EXPECT_TRUE(other_button.rare->radius_corners.has_value());
}

TEST(DockRail, OptionalHooks) {
    DockRailExtras<int> ex;
    ex.right_click = [](std::uint64_t id, float x, float) { return int(id) * 10 + int(x); };
    ex.double_tap = [](std::uint64_t id) -> std::optional<int> {
        return id == 0 ? std::optional<int>(5) : std::nullopt;
    };
    ex.hover = [](std::uint64_t, bool entering) -> std::optional<int> {
        return entering ? std::optional<int>(1) : std::nullopt;
    };
    ex.drop = [](std::uint64_t p, std::uint64_t t) { return int(p * 100 + t); };
    auto its = items();
    its[2].payload = 9;
    V rail = dock_rail_view_core_at<int>(its, 52.0f, false, test_style(), test_hooks(), ex);
    const auto& b0 = *rail.fields().children[0].fields().rare;
    const auto& b2 = *rail.fields().children[2].fields().rare;
    EXPECT_EQ((*b2.on_right_click_screen)(3, 0, 0, 0), std::optional<int>(23));
    EXPECT_EQ(b0.on_double_tap, std::optional<int>(5));
    EXPECT_TRUE(b0.double_tap_exclusive);
    EXPECT_FALSE(b2.on_double_tap.has_value());
    EXPECT_EQ(b0.on_pointer_enter, std::optional<int>(1));
    EXPECT_FALSE(b0.on_pointer_leave.has_value());
    EXPECT_EQ((*b2.on_drop)(4), std::optional<int>(409));
    EXPECT_EQ(b2.drag_payload, std::optional<std::uint64_t>(9));
}

TEST(DockRail, MovingAGroup) {
    struct Case {
        std::uint64_t moved, target;
        std::vector<std::uint64_t> expected;
    };
    const std::vector<Case> cases = {{1, 3, {2, 3, 1, 4}},
                                     {4, 2, {1, 4, 2, 3}},
                                     {7, 2, {1, 2, 3, 4}},
                                     {2, 2, {1, 2, 3, 4}},
                                     {2, 8, {1, 2, 3, 4}}};
    for (const auto& c : cases)
        EXPECT_EQ(mover_grupo({1, 2, 3, 4}, c.moved, c.target), c.expected)
            << c.moved << "->" << c.target;
}

TEST(DockRail, ShineOnlyAtTheStartOfThePeriod) {
    const orvane_compositor::LayoutRect r{0, 0, 40, 40};
    struct Case {
        double t;
        bool paints;
    };
    for (const Case c : {Case{0.45, true}, Case{6.45, true}, Case{-5.55, true}, Case{0.0, false},
                         Case{0.9, false}, Case{3.0, false}}) {
        platform::vector::Scene s;
        paint_brillo(s, r, c.t, {0, 8, 8, 0});
        EXPECT_EQ(!s.encoding().is_empty(), c.paints) << c.t;
        if (c.paints) {
            const auto& stops = s.encoding().resources.color_stops;
            ASSERT_EQ(stops.size(), 3u);
            EXPECT_FLOAT_EQ(stops[1].color.a, 70.0f / 255.0f);
            EXPECT_EQ(stops[0].color.a, 0.0f);
        }
    }
    platform::vector::Scene blank_scene;
    paint_brillo(blank_scene, {0, 0, 0, 40}, 0.45, {});
    EXPECT_TRUE(blank_scene.encoding().is_empty());
}

TEST(DockRail, GaugeAndChevron) {
    platform::vector::Scene s;
    barra_del_borde(s, {0, 0, 3, 40}, 0.0f, Color{1, 0, 0, 1});
    EXPECT_EQ(s.encoding().n_paths, 2u);
    platform::vector::Scene empty_scene;
    barra_del_borde(empty_scene, {0, 0, 0, 40}, 0.5f, Color{1, 0, 0, 1});
    paint_chevron(empty_scene, {0, 0, 10, -1}, true, Color{1, 1, 1, 1});
    EXPECT_TRUE(empty_scene.encoding().is_empty());
    platform::vector::Scene ch;
    paint_chevron(ch, {0, 0, 10, 10}, false, Color{1, 1, 1, 1});
    EXPECT_EQ(ch.encoding().n_paths, 1u);
}

}  // namespace
