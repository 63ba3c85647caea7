// The repaint-boundary advisor: thresholds, what disqualifies a subtree, and the hint lines.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "orvane_compositor/sugerencia.hpp"
#include "paint_support.hpp"

namespace {

using namespace paint_support;
namespace sg = orvane_compositor::sugerencia;

// A root holding static panels of the given sizes (a parent and its leaves) and, last, an
// animated leaf that keeps the root itself from being a candidate.
Frame panels(
    std::vector<std::size_t> sizes, const std::function<void(Frame&)>& tweak = [](Frame&) {}) {
    Frame f;
    std::size_t total = 2;
    for (std::size_t s : sizes) total += s;
    f.add({0, 0, 800, 600}, total);
    std::size_t at = 1;
    for (std::size_t s : sizes) {
        f.add({10, float(at), 300, 20}, at + s).background = GREEN;
        for (std::size_t k = 1; k < s; ++k) f.add({12, float(at + k), 5, 5}, at + k + 1);
        at += s;
    }
    f.add({0, 500, 10, 10}, total).anim = TransitionSpec{};
    tweak(f);
    return f;
}

// Observes the same frame `frames` times; returns the last frame's suggestions.
std::vector<sg::SugerenciaBoundary> watch(sg::DetectorBoundaries& d, const Frame& f, int frames,
                                          std::optional<std::size_t> hover = std::nullopt,
                                          std::optional<std::size_t> drop = std::nullopt) {
    std::vector<sg::SugerenciaBoundary> out;
    for (int k = 0; k < frames; ++k) out = d.observar(f.m, f.layout, hover, drop);
    return out;
}

TEST(RepaintAdvisor, StaticPanelIsSuggestedOnItsThirtiethQuietFrame) {
    sg::DetectorBoundaries d;
    EXPECT_EQ(d.min_nodes(), 16u);
    EXPECT_EQ(d.min_quiet_frames(), 30u);
    const Frame f = panels({16, 15});
    EXPECT_TRUE(watch(d, f, 29).empty());
    auto s = d.observar(f.m, f.layout, std::nullopt, std::nullopt);
    ASSERT_EQ(s.size(), 1u);  // the 15-node panel never
    EXPECT_EQ(s[0].first, 1u);
    EXPECT_EQ(s[0].count, 16u);
    EXPECT_EQ(s[0].quiet, 30u);
    EXPECT_EQ(s[0].rect, (LayoutRect{10, 1, 300, 20}));
    EXPECT_FALSE(s[0].label);
    s = d.observar(f.m, f.layout, std::nullopt, std::nullopt);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].quiet, 31u);
}

TEST(RepaintAdvisor, DisqualifiedSubtreesAreNeverSuggested) {
    const std::pair<const char*, std::function<void(Frame&)>> live[] = {
        {"animated", [](Frame& f) { f.m.nodes[5].anim = TransitionSpec{}; }},
        {"paint callback",
         [](Frame& f) {
             f.m.nodes[5].paint_with = std::make_shared<const std::function<PaintFn>>(
                 [](pv::Scene&, orvane_text::Typesetter&, LayoutRect) {});
         }},
        {"ripple",
         [](Frame& f) {
             f.m.nodes[3].ripple = RippleSpec{RED, 1, Duration{5}};
         }},
        {"hero",
         [](Frame& f) {
             f.m.nodes[3].hero = HeroSpec{1, anim::ease_out_cubic, Duration{5}};
         }},
        {"declared boundary", [](Frame& f) { f.m.nodes[1].repaint_boundary = 4; }},
        {"wrapped", [](Frame& f) { f.m.nodes[0].clip = true; }},
    };
    for (const auto& [name, tweak] : live) {
        sg::DetectorBoundaries d = sg::DetectorBoundaries::con(16, 3);
        EXPECT_TRUE(watch(d, panels({16}, tweak), 5).empty()) << name;
    }
    // The hovered node or the drop target inside the panel.
    sg::DetectorBoundaries d = sg::DetectorBoundaries::con(16, 3);
    EXPECT_TRUE(watch(d, panels({16}), 5, 7).empty());
    EXPECT_TRUE(watch(d, panels({16}), 5, std::nullopt, 16).empty());
    // Outside the panel they do not matter.
    EXPECT_EQ(watch(d, panels({16}), 5, 0).size(), 1u);
    EXPECT_EQ(watch(d, panels({16}), 1, 17, 0).size(), 1u);
}

TEST(RepaintAdvisor, OutermostOfNestedIsSuggestedAndAWrappingNodeItselfQualifies) {
    // A wrapping node excludes only its descendants, not its own subtree.
    sg::DetectorBoundaries d = sg::DetectorBoundaries::con(16, 2);
    const Frame f = panels({16}, [](Frame& fr) {
        fr.m.nodes.back().anim.reset();
        fr.m.nodes[0].clip = true;
    });
    EXPECT_TRUE(watch(d, f, 1).empty());
    const auto s = watch(d, f, 1);
    ASSERT_EQ(s.size(), 1u);  // and nothing inside it in the same frame
    EXPECT_EQ(s[0].first, 0u);
    EXPECT_EQ(s[0].count, 18u);
    EXPECT_EQ(s[0].quiet, 2u);
}

TEST(RepaintAdvisor, ChangedContentRestartsTheCount) {
    sg::DetectorBoundaries d = sg::DetectorBoundaries::con(16, 3);
    const Frame a = panels({16});
    watch(d, a, 2);
    const std::function<void(Frame&)> changes[] = {
        [](Frame& f) { f.m.nodes[4].background = RED; },
        [](Frame& f) {
            f.layout.insert(f.m.nodes[4].layout_node, {13, 4, 5, 5});
        },
        [](Frame& f) { f.m.nodes[4].text = TextSpec{}; },
    };
    for (const auto& change : changes) {
        const Frame b = panels({16}, change);
        EXPECT_TRUE(watch(d, b, 2).empty());
        EXPECT_EQ(watch(d, b, 1).size(), 1u);
        EXPECT_TRUE(watch(d, a, 1).empty());  // back to the first content: from 1 again
    }
    // Moving the whole panel keeps its relative content: the count goes on.
    sg::DetectorBoundaries e = sg::DetectorBoundaries::con(16, 3);
    watch(e, a, 2);
    const Frame moved = panels({16}, [](Frame& f) {
        for (std::size_t i = 1; i < f.m.nodes.size(); ++i) {
            auto r = *f.layout.get(f.m.nodes[i].layout_node);
            r.x += 100;
            f.layout.insert(f.m.nodes[i].layout_node, r);
        }
    });
    EXPECT_EQ(watch(e, moved, 1).size(), 1u);
}

TEST(RepaintAdvisor, DeclaredBoundaryIsCoveredButItsNeighbourIsSuggested) {
    sg::DetectorBoundaries d = sg::DetectorBoundaries::con(16, 2);
    const Frame f = panels({16, 20}, [](Frame& fr) { fr.m.nodes[1].repaint_boundary = 9; });
    const auto s = watch(d, f, 2);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].first, 17u);
    EXPECT_EQ(s[0].count, 20u);
    d.clear();
    EXPECT_TRUE(d.observar(f.m, f.layout, std::nullopt, std::nullopt).empty());
}

TEST(RepaintAdvisor, HintLines) {
    sg::SugerenciaBoundary s{"Hola", 12, 40, {10.4f, 20.6f, 300, 120.2f}, 31};
    EXPECT_EQ(sg::describir(s),
              "  nodo 12 · 40 nodos · (10,21 300×120) · 31 cuadros quieto «Hola»");
    s.label.reset();
    EXPECT_EQ(sg::describir(s), "  nodo 12 · 40 nodos · (10,21 300×120) · 31 cuadros quieto");
    // Cut to 28 characters, not bytes.
    s.label = "ñandú ñandú ñandú ñandú ñandú ñandú ñandú ñandú";
    EXPECT_EQ(sg::describir(s),
              "  nodo 12 · 40 nodos · (10,21 300×120) · 31 cuadros quieto "
              "«ñandú ñandú ñandú ñandú ñand»");
    // The label is the first text inside the subtree.
    sg::DetectorBoundaries d = sg::DetectorBoundaries::con(16, 1);
    const Frame f = panels({16}, [](Frame& fr) {
        fr.m.nodes[3].text = TextSpec{};
        fr.m.nodes[3].text->content = "Primero";
        fr.m.nodes[9].text = TextSpec{};
        fr.m.nodes[9].text->content = "Segundo";
    });
    const auto out = watch(d, f, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].label, std::optional<std::string>("Primero"));
}

}  // namespace
