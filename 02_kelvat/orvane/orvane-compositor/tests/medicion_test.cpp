/*
 * Tests text measurement for layout. measure_text_node turns a TextMeasure (content, size, wrap
 * flag, spans), an optional known width and an available-space mode into a width/height pair,
 * optionally reporting the first baseline through an out-pointer. TextMeasurer adapts it to the
 * flex engine's measure callback by looking node ids up in a MeasureMap, and compute_with_text
 * runs a whole layout with it. The file also checks the switch parsed by capas_activa_desde, the
 * once-a-second summary built by CensoCapas::registrar, and the view counts of censo_rec.
 */
#include <gtest/gtest.h>

#include "common.hpp"
#include "orvane_compositor/medicion.hpp"

using namespace orvane_compositor;
using namespace orvane_compositor::render::medicion;
namespace pf = platform::flex;

namespace {

// Created on first call and shared by every test in this file.
orvane_text::Typesetter& typesetter() {
    static orvane_text::Typesetter ts;
    return ts;
}

// Every test text starts at size 16; other fields keep their defaults.
TextMeasure text(std::string s) {
    TextMeasure m;
    m.content = std::move(s);
    m.size = 16;
    return m;
}

}  // namespace

TEST(Medicion, NowrapStaysOnOneLine) {
    TextMeasure m = text("una frase bastante larga para varias líneas");
    const auto wide =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    // With nowrap the 40-pixel limit is ignored and the result equals the max-content measurement;
    // without it, the same limit breaks the sentence into more lines and the text gets taller.
    m.nowrap = true;
    const auto narrow =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::definite(40));
    EXPECT_EQ(narrow, wide);
    m.nowrap = false;
    const auto wrapped =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::definite(40));
    EXPECT_GT(wrapped.second, wide.second);
}

TEST(Medicion, KnownWidthGetsOneExtraPixel) {
    const TextMeasure m = text("palabra otra");
    const auto one_line =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    // Laid out at exactly its own width (a fraction of a pixel over): still one line.
    const auto at =
        measure_text_node(typesetter(), m, one_line.first - 0.6f, pf::AvailableSpace::definite(1));
    EXPECT_EQ(at.second, one_line.second);
}

TEST(Medicion, MinAndMaxContent) {
    // The trailing space matters below: it counts toward max-content width but not toward a
    // definite limit.
    const TextMeasure m = text("ab cd ");
    const auto min =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::min_content());
    const auto max =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    EXPECT_GT(min.second, max.second);  // every break taken
    EXPECT_LT(min.first, max.first);
    // Max-content keeps the trailing space in the width; a definite limit does not.
    const auto limited =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::definite(1000));
    EXPECT_GT(max.first, limited.first);
}

TEST(Medicion, EmptySpanListMeasuresAsPlainText) {
    TextMeasure m = text("hola");
    const auto plain =
        measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content());
    // An engaged but empty span list measures exactly like no spans at all.
    m.spans = std::vector<orvane_text::TextSpan>{};
    EXPECT_EQ(measure_text_node(typesetter(), m, std::nullopt, pf::AvailableSpace::max_content()),
              plain);
}

TEST(Medicion, MeasurerAnswersTextLeavesOnly) {
    MeasureMap map;
    map.emplace(3, text("x"));
    TextMeasurer f{map, typesetter()};
    // Node 4 is not in the map, so the measurer answers zero size and no baseline; only node 3,
    // which is mapped, is measured.
    pf::MeasureInput in{{},
                        {pf::AvailableSpace::max_content(), pf::AvailableSpace::max_content()},
                        4,
                        nullptr,
                        nullptr};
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
TEST(Medicion, TextsInABaselineRowShareTheirBaseline) {
    // The same two-text row is laid out twice, once with baseline alignment and once aligned to
    // the top.
    for (const bool por_linea_base : {true, false}) {
        SCOPED_TRACE(por_linea_base ? "baseline" : "flex-start");
        orvane_layout::LayoutTree tree;
        pf::Style fila;
        fila.flex_direction = pf::FlexDirection::Row;
        fila.align_items = por_linea_base ? pf::AlignItems::Baseline : pf::AlignItems::FlexStart;
        auto grande = tree.leaf(pf::Style{});
        auto chica = tree.leaf(pf::Style{});
        ASSERT_TRUE(grande && chica);
        const orvane_layout::NodeId hijos[] = {*grande, *chica};
        auto raiz = tree.node(fila, hijos);
        ASSERT_TRUE(raiz);
        MeasureMap map;
        TextMeasure a = text("Grande");
        a.size = 40;
        TextMeasure b = text("chica");
        b.size = 12;
        map.emplace(*grande, a);
        map.emplace(*chica, b);
        auto l = compute_with_text(tree, *raiz, 400, 200, map, typesetter());
        ASSERT_TRUE(l);
        std::optional<float> base_a, base_b;
        // Each text's own first baseline is measured separately, so its absolute baseline is the
        // node's y plus that offset.
        measure_text_node(typesetter(), a, std::nullopt, pf::AvailableSpace::max_content(), &base_a);
        measure_text_node(typesetter(), b, std::nullopt, pf::AvailableSpace::max_content(), &base_b);
        ASSERT_TRUE(base_a && base_b);
        const float ya = l->get(*grande)->y + *base_a, yb = l->get(*chica)->y + *base_b;
        // Aligned on baselines, the two absolute baselines match within half a pixel. Aligned on
        // tops, both start at the same y, so the size-40 text's baseline sits more than 5 below
        // the size-12 one.
        if (por_linea_base)
            EXPECT_NEAR(ya, yb, 0.5f);
        else
            EXPECT_GT(ya - yb, 5.0f);
    }
}

TEST(Medicion, CensusSwitch) {
    // Null and "0" turn the switch off; an empty value, "1" or another readable value turns it on;
    // each raw byte string turns it off.
    EXPECT_FALSE(capas_activa_desde(nullptr));
    EXPECT_FALSE(capas_activa_desde("0"));
    EXPECT_TRUE(capas_activa_desde(""));
    EXPECT_TRUE(capas_activa_desde("1"));
    EXPECT_TRUE(capas_activa_desde("sí"));
    EXPECT_FALSE(capas_activa_desde("\xff"));
    EXPECT_FALSE(capas_activa_desde("\xed\xa0\x80"));  // a surrogate
}

TEST(Medicion, CensusReportsOncePerSecond) {
    CensoCapas c;
    // Samples are grouped by their fourth argument in order of first appearance. A report fires
    // once the clock has moved at least 1000 past the window start, and includes that sample. Each
    // group shows its sample count, the sums of the second and third arguments, and the largest
    // first argument. Here group 40 gets samples at 5000 and 5999: max(2, 1) = 2, 1+2 = 3, 1+2 =
    // 3. Group 7 gets 5500 and 6000: max(3, 0) = 3, 0+0 = 0, 1+0 = 1.
    EXPECT_FALSE(c.registrar(2, 1, 1, 40, 5000));  // the first sample never prints
    EXPECT_FALSE(c.registrar(3, 0, 1, 7, 5500));
    EXPECT_FALSE(c.registrar(1, 2, 2, 40, 5999));
    const auto line = c.registrar(0, 0, 0, 7, 6000);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "orvane-capas · en 1s por árbol: 40n×2 img 3/3 prof 2 | 7n×2 img 0/1 prof 3 · "
              "pico histórico 3");
    EXPECT_FALSE(c.registrar(5, 0, 0, 7, 6500));
    // The next window starts at the report time 6000, so the sample at 7000 fires it. The last
    // figure rises from 3 to 5, the largest first argument in the samples so far.
    const auto next = c.registrar(1, 0, 0, 9, 7000);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next,
              "orvane-capas · en 1s por árbol: 7n×1 img 0/0 prof 5 | 9n×1 img 0/0 prof 1 · "
              "pico histórico 5");
    // A clock that went backwards counts as no time.
    EXPECT_FALSE(c.registrar(1, 0, 0, 1, 100));
}

TEST(Medicion, ViewCensus) {
    std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
    // A bare view counts as one view with nothing in the second count.
    censo_rec(V{}, counts);
    EXPECT_EQ(counts, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
    std::vector<V> kids;
    kids.push_back(V{}.focus_id(1));
    kids.push_back(V{}.text("a", 1, Color{}));
    kids.push_back(V{}.cursor(2));
    counts = {0, 0};
    censo_rec(V{}.children(std::move(kids)), counts);
    // Four views in all; of the focus-id, text and cursor children, two add to the second count.
    EXPECT_EQ(counts, (std::pair<std::uint64_t, std::uint64_t>{4, 2}));
}
