/*
 * Tests measure_text_node and the TextMeasurer callback that flex layout calls for text leaves.
 * Each TextMeasure starts from text() at size 16; a measurement returns a (width, height) pair for
 * a known width and an available space, and can report the first baseline through an out pointer.
 * The last test runs a whole layout with compute_with_text to check baseline alignment.
 */
#include <gtest/gtest.h>

#include "common.hpp"
#include "orvane_compositor/text_measure.hpp"

using namespace orvane_compositor;
using namespace orvane_compositor::render::medicion;
namespace pf = platform::flex;

namespace {

orvane_text::Typesetter& typesetter() {
    static orvane_text::Typesetter ts;
    return ts;
}

TextMeasure text(std::string s) {
    TextMeasure m;
    m.content = std::move(s);
    m.size = 16;
    return m;
}

}  // namespace

TEST(TextMeasure, NowrapStaysOnOneLine) {
    TextMeasure m = text("una frase bastante larga para varias líneas");
    const auto wide =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    m.nowrap = true;
    const auto narrow =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::definite(40));
    // With nowrap the 40-pixel limit is ignored, so the result equals the unlimited one; without
    // it the same limit wraps and adds height.
    EXPECT_EQ(narrow, wide);
    m.nowrap = false;
    const auto wrapped =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::definite(40));
    EXPECT_GT(wrapped.second, wide.second);
}

TEST(TextMeasure, KnownWidthGetsOneExtraPixel) {
    const TextMeasure m = text("palabra otra");
    const auto one_line =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    // Laid out at exactly its own width (a fraction of a pixel over): still one line.
    const auto at =
        measure_text_node(typesetter(), m, one_line.first - 0.6f, pf::AvailableSpace::definite(1));
    EXPECT_EQ(at.second, one_line.second);
}

TEST(TextMeasure, MinAndMaxContent) {
    const TextMeasure m = text("ab cd ");
    const auto min =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::min_content());
    const auto max =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    // Min-content breaks at every space, so "ab cd " becomes two lines, narrower and taller.
    EXPECT_GT(min.second, max.second);  // every break taken
    EXPECT_LT(min.first, max.first);
    // Max-content keeps the trailing space in the width; a definite limit does not.
    const auto limited =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::definite(1000));
    EXPECT_GT(max.first, limited.first);
}

TEST(TextMeasure, EmptySpanListMeasuresAsPlainText) {
    TextMeasure m = text("hola");
    const auto plain =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    m.spans = std::vector<orvane_text::TextSpan>{};
    EXPECT_EQ(measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content()),
              plain);
}

TEST(TextMeasure, MeasurerAnswersTextLeavesOnly) {
    MeasureMap map;
    map.emplace(3, text("x"));
    TextMeasurer f{map, typesetter()};
    // Node 4 has no entry in the map; known dimensions are empty and both axes are max-content.
    pf::MeasureInput in{{},
                        {pf::AvailableSpace::max_content(), pf::AvailableSpace::max_content()},
                        4,
                        nullptr,
                        nullptr};
    // A node with no text measures as zero and has no baseline.
    EXPECT_EQ(f(in).size, (pf::Size<float>{0, 0}));
    EXPECT_FALSE(f(in).baseline);
    in.node = 3;
    const pf::Measured x = f(in);
    EXPECT_GT(x.size.width, 0.0f);
    // The first line's baseline lies inside the text, below its top.
    ASSERT_TRUE(x.baseline);
    EXPECT_GT(*x.baseline, 0.0f);
    EXPECT_LT(*x.baseline, x.size.height);
}

// Two texts of different sizes in a row aligned on baselines end with their first baselines on
// one line; aligned on their tops they do not.
TEST(TextMeasure, TextsInABaselineRowShareTheirBaseline) {
    for (const bool on_baseline : {true, false}) {
        SCOPED_TRACE(on_baseline ? "baseline" : "flex-start");
        orvane_layout::LayoutTree tree;
        pf::Style row;
        row.flex_direction = pf::FlexDirection::Row;
        row.align_items = on_baseline ? pf::AlignItems::Baseline : pf::AlignItems::FlexStart;
        auto big = tree.leaf(pf::Style{});
        auto small = tree.leaf(pf::Style{});
        ASSERT_TRUE(big && small);
        const orvane_layout::NodeId children[] = {*big, *small};
        auto root = tree.node(row, children);
        ASSERT_TRUE(root);
        MeasureMap map;
        TextMeasure a = text("Grande");
        a.size = 40;
        TextMeasure b = text("chica");
        b.size = 12;
        map.emplace(*big, a);
        map.emplace(*small, b);
        // Both leaves sit in a 400 × 200 root; each baseline is measured alone below and added to
        // its leaf's y, so the two are compared in the row's coordinates.
        auto l = compute_with_text(tree, *root, 400, 200, map, typesetter());
        ASSERT_TRUE(l);
        std::optional<float> base_a, base_b;
        measure_text_node(typesetter(), a, std::nullopt, pf::AvailableSpace::max_content(),
                          &base_a);
        measure_text_node(typesetter(), b, std::nullopt, pf::AvailableSpace::max_content(),
                          &base_b);
        ASSERT_TRUE(base_a && base_b);
        const float ya = l->get(*big)->y + *base_a, yb = l->get(*small)->y + *base_b;
        if (on_baseline)
            EXPECT_NEAR(ya, yb, 0.5f);
        else
            EXPECT_GT(ya - yb, 5.0f);
    }
}
