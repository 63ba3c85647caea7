#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "orvane_text/draw.hpp"
#include "orvane_text/typesetter.hpp"

namespace ot = orvane_text;
namespace rt = platform::richtext;

namespace {

const char* LONG_TEXT =
    "The assembly met at noon to read the minutes of the last session, to hear the treasurer "
    "and to vote on the new agenda of the community before the evening bell.";

ot::Typesetter& shared_ts() {
    static ot::Typesetter ts;
    return ts;
}

std::string line_text(std::string_view text, const rt::Line& l) {
    return std::string(text.substr(l.text_start, l.text_end - l.text_start));
}

}  // namespace

TEST(MonospaceStack, NerdFontOrdering) {
    struct Case {
        std::vector<std::string> families;
        std::string want;
    };
    const Case cases[] = {
        {{}, "Liberation Mono"},
        {{"Inter", "DejaVu Sans"}, "Liberation Mono"},
        {{"X Nerd Font", "X Nerd Font Mono", "X Nerd Font Propo"},
         "Liberation Mono, X Nerd Font Mono"},
        {{"X Nerd Font Propo", "B Nerd Font"}, "Liberation Mono, B Nerd Font"},
        {{"Z Nerd Font Mono", "A Nerd Font Mono"}, "Liberation Mono, A Nerd Font Mono"},
        {{"X nerd font"}, "Liberation Mono"},  // case-sensitive
        {{"Y Nerd Font Propo", "X Nerd Font Propo"}, "Liberation Mono, X Nerd Font Propo"},
    };
    for (const auto& c : cases) EXPECT_EQ(ot::monospace_stack_of(c.families), c.want);
}

TEST(MonospaceStack, OnlyTheExactNameTakesTheStack) {
    const std::string stack = "Liberation Mono, X Nerd Font Mono";
    EXPECT_EQ(ot::requested_family("Liberation Mono", stack), stack);
    EXPECT_EQ(ot::requested_family("liberation mono", stack), "liberation mono");
    EXPECT_EQ(ot::requested_family("Liberation Mono ", stack), "Liberation Mono ");
    EXPECT_EQ(ot::requested_family("Inter", stack), "Inter");
}

TEST(Typesetter, EmbeddedFontsAndFamilies) {
    auto& ts = shared_ts();
    EXPECT_EQ(ts.monospace_stack(), ot::monospace_stack_of(ts.familias_disponibles()));
    EXPECT_TRUE(ts.hay_familia("Inter"));
    EXPECT_TRUE(ts.hay_familia("dejavu sans"));
    EXPECT_TRUE(ts.hay_familia("LIBERATION MONO"));
    EXPECT_FALSE(ts.hay_familia("No Such Family"));
    const auto fams = ts.familias_disponibles();
    EXPECT_TRUE(std::is_sorted(fams.begin(), fams.end()));
    EXPECT_EQ(std::adjacent_find(fams.begin(), fams.end()), fams.end());
    EXPECT_TRUE(ts.hay_fuente_de_emoji());
    // Text without a family is set in Inter first.
    const auto l =
        ts.layout("Hola", 14, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false, false, 0, 0);
    const auto mono = ts.layout("Hola", 14, {}, ot::TextAlign::Start, 1.2f, false,
                                "Liberation Mono", 400, false, false, 0, 0);
    ASSERT_FALSE(l.lines[0].runs.empty());
    ASSERT_FALSE(mono.lines[0].runs.empty());
    EXPECT_FALSE(l.lines[0].runs[0].font == mono.lines[0].runs[0].font);
    // Monospace: every letter has the same advance.
    const auto& g = mono.lines[0].runs[0].glyphs;
    for (const auto& x : g) EXPECT_FLOAT_EQ(x.advance, g[0].advance);
}

TEST(Typesetter, CacheCountsHitsAndMisses) {
    ot::Typesetter ts;
    const auto a = ts.layout("repetido", 14, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false,
                             false, 0, 0);
    EXPECT_EQ(ts.shape_cache().misses(), 1u);
    EXPECT_EQ(ts.shape_cache().hits(), 0u);
    const auto b = ts.layout("repetido", 14, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false,
                             false, 0, 0);
    EXPECT_EQ(ts.shape_cache().misses(), 1u);
    EXPECT_EQ(ts.shape_cache().hits(), 1u);
    EXPECT_EQ(a, b);
    ts.layout("repetido", 14.5f, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false, false, 0,
              0);
    EXPECT_EQ(ts.shape_cache().misses(), 2u);
    EXPECT_EQ(ts.shape_cache().current_size(), 2u);
    // Floats compare by bit pattern: -0 and 0 are two keys.
    ts.layout("repetido", 14, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false, false, -0.0f,
              0);
    EXPECT_EQ(ts.shape_cache().misses(), 3u);
    // The family is part of the key as requested.
    ts.layout("repetido", 14, {}, ot::TextAlign::Start, 1.2f, false, "Inter", 400, false, false, 0,
              0);
    EXPECT_EQ(ts.shape_cache().misses(), 4u);
}

TEST(Typesetter, CacheGenerationsRotateAndPromote) {
    ot::Typesetter ts;
    ot::TextParams p;
    p.size = 10;
    for (int i = 0; i < 512; ++i) ts.layout_inner("t" + std::to_string(i), p);
    EXPECT_EQ(ts.shape_cache().current_size(), 512u);
    EXPECT_EQ(ts.shape_cache().previous_size(), 0u);
    ts.layout_inner("t512", p);  // the 513th miss rotates
    EXPECT_EQ(ts.shape_cache().misses(), 513u);
    EXPECT_EQ(ts.shape_cache().current_size(), 1u);
    EXPECT_EQ(ts.shape_cache().previous_size(), 512u);
    ts.layout_inner("t0", p);  // a hit in the previous generation moves back
    EXPECT_EQ(ts.shape_cache().hits(), 1u);
    EXPECT_EQ(ts.shape_cache().current_size(), 2u);
    EXPECT_EQ(ts.shape_cache().previous_size(), 511u);
    ts.layout_inner("t0", p);
    EXPECT_EQ(ts.shape_cache().hits(), 2u);
    EXPECT_EQ(ts.shape_cache().current_size(), 2u);
    // font_context_mut drops both generations; the counters stay.
    ts.font_context_mut();
    EXPECT_EQ(ts.shape_cache().current_size(), 0u);
    EXPECT_EQ(ts.shape_cache().previous_size(), 0u);
    EXPECT_EQ(ts.shape_cache().hits(), 2u);
    ts.layout_inner("t0", p);
    EXPECT_EQ(ts.shape_cache().misses(), 514u);
}

TEST(Typesetter, ClampingWithEllipsis) {
    auto& ts = shared_ts();
    ot::TextParams p;
    p.size = 14;
    p.max_width = 160;
    const std::string_view text = LONG_TEXT;
    const auto full = ts.layout_inner(text, p);
    ASSERT_GE(full.lines.size(), 5u);
    EXPECT_EQ(ts.layout_clamped(text, p, std::nullopt, true), full);
    EXPECT_EQ(ts.layout_clamped(text, p, 0, true), full);
    EXPECT_EQ(ts.layout_clamped(text, p, full.lines.size(), true), full);

    // With the ellipsis: two lines showing a prefix of the text followed by "…".
    const auto cut = ts.layout_clamped(text, p, 2, true);
    ASSERT_EQ(cut.lines.size(), 2u);
    const std::size_t end = cut.lines[1].text_end;  // prefix bytes plus the 3 of "…"
    ASSERT_GT(end, 3u);
    const std::string shown = std::string(text.substr(0, end - 3)) + "\u2026";
    EXPECT_EQ(ts.layout_inner(shown, p), cut);
    EXPECT_NE(shown[shown.size() - 4], ' ');
    EXPECT_LE(end - 3, full.lines[1].text_end);

    const auto plain = ts.layout_clamped(text, p, 2, false);
    ASSERT_EQ(plain.lines.size(), 2u);
    // Without the ellipsis the cut falls at the end of line 2, its trailing blank removed.
    const std::string second = line_text(text, full.lines[1]);
    EXPECT_EQ(plain.lines[1].text_end, full.lines[1].text_start + second.find_last_not_of(' ') + 1);
    EXPECT_EQ(plain.lines[0], full.lines[0]);
}

TEST(Typesetter, SpansOverrideDefaultsInOrder) {
    auto& ts = shared_ts();
    const std::string text = "uno dos tres";
    const ot::Color black{0, 0, 0, 1};
    const ot::Color red{1, 0, 0, 1};
    const ot::Color blue{0, 0, 1, 1};
    auto lay = [&](std::vector<ot::TextSpan> spans) {
        return ts.layout_spans(text, 16, black, 400, 1.2f, false, {}, false, false, spans, {},
                               ot::TextAlign::Start);
    };
    const auto base = lay({});
    for (const auto& r : base.lines[0].runs) EXPECT_EQ(ot::run_brush(r)->color, black);
    // Malformed spans change nothing.
    ot::TextSpan beyond;
    beyond.range = {4, 99};
    beyond.color = red;
    ot::TextSpan empty;
    empty.range = {4, 4};
    empty.size = 30;
    EXPECT_EQ(lay({beyond, empty}), base);
    // A later span wins where they overlap; absent fields keep the defaults.
    ot::TextSpan a;
    a.range = {0, 7};
    a.color = red;
    a.size = 20;
    a.underline = true;
    ot::TextSpan b;
    b.range = {4, 12};
    b.color = blue;
    b.underline = false;
    const auto l = lay({a, b});
    std::vector<std::tuple<std::size_t, ot::Color, float, bool>> got;
    for (const auto& r : l.lines[0].runs) {
        got.emplace_back(r.text_start, ot::run_brush(r)->color, r.font_size, r.underline.on);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_tuple(std::size_t{0}, red, 20.0f, true));
    EXPECT_EQ(got[1], std::make_tuple(std::size_t{4}, blue, 20.0f, false));
    EXPECT_EQ(got[2], std::make_tuple(std::size_t{7}, blue, 16.0f, false));
    // A present flag also switches a default off.
    ot::TextSpan off;
    off.range = {0, 3};
    off.underline = false;
    const auto u = ts.layout_spans(text, 16, black, 400, 1.2f, false, {}, true, false,
                                   std::vector<ot::TextSpan>{off}, {}, ot::TextAlign::Start);
    EXPECT_FALSE(u.lines[0].runs[0].underline.on);
    EXPECT_TRUE(u.lines[0].runs.back().underline.on);
}

TEST(Typesetter, ColouredRunsWithoutWidthLimit) {
    auto& ts = shared_ts();
    const std::string text = std::string(LONG_TEXT) + "\nsecond";
    const ot::Color grey{0.5f, 0.5f, 0.5f, 1};
    const ot::Color green{0, 1, 0, 1};
    const std::vector<ot::ColoredRun> runs = {{4, 12, green}, {5, 3, green}, {0, 999, green}};
    const auto l =
        ts.layout_runs(text, 12, grey, runs, ot::TextAlign::Start, 1.2f, 400, false, false, {});
    ASSERT_EQ(l.lines.size(), 2u);
    ASSERT_GE(l.lines[0].runs.size(), 3u);
    EXPECT_EQ(ot::run_brush(l.lines[0].runs[0])->color, grey);
    EXPECT_EQ(l.lines[0].runs[1].text_start, 4u);
    EXPECT_EQ(ot::run_brush(l.lines[0].runs[1])->color, green);
    EXPECT_EQ(ot::run_brush(l.lines[0].runs[2])->color, grey);
}

TEST(Typesetter, EmojiComeFromTheEmojiFont) {
    auto& ts = shared_ts();
    const auto l = ts.layout("a\U0001F600b", 16, {}, ot::TextAlign::Start, 1.2f, false, {}, 400,
                             false, false, 0, 0);
    const auto& runs = l.lines[0].runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text_start, 1u);
    EXPECT_FALSE(runs[1].font == runs[0].font);
    EXPECT_NE(runs[1].glyphs.at(0).id, 0u);
}

TEST(Typesetter, TextWidthAndMeasure) {
    EXPECT_EQ(ot::text_width("", 14), 0.0f);
    EXPECT_EQ(ot::text_width_with(shared_ts(), "", 14), 0.0f);
    const float w = ot::text_width("Asamblea", 14);
    EXPECT_GT(w, 0.0f);
    EXPECT_FLOAT_EQ(w, ot::text_width_with(shared_ts(), "Asamblea", 14));
    EXPECT_GT(ot::text_width("Asamblea", 28), w * 1.9f);
    // Each thread has its own measuring typesetter.
    float other = 0;
    std::thread t([&] { other = ot::text_width("Asamblea", 14); });
    t.join();
    EXPECT_FLOAT_EQ(other, w);

    ot::TextBlock block;
    block.text = LONG_TEXT;
    block.size = 14;
    block.max_width = 200;
    const auto size = ot::measure(shared_ts(), block);
    const auto l = ot::layout_block(shared_ts(), block);
    EXPECT_EQ(size, (ot::TextSize{l.width, l.height}));
    EXPECT_LE(size.width, 200.0f);
    EXPECT_GT(size.height, 3 * 14.0f);
}

TEST(Typesetter, MeasuringOnManyThreadsAgrees) {
    // Installed faces (the emoji font among them) are loaded once and shared by all threads.
    const std::vector<std::string> texts = {"Acta \U0001F600", "\u2654 rey", "Ελληνικά", "Русский",
                                            "tabla\tfila"};
    std::vector<float> want;
    for (const auto& t : texts) want.push_back(ot::text_width_with(shared_ts(), t, 15));
    std::vector<std::vector<float>> got(4);
    std::vector<std::thread> threads;
    for (auto& g : got) {
        threads.emplace_back([&texts, &g] {
            for (int round = 0; round < 3; ++round) {
                g.clear();
                for (const auto& t : texts) g.push_back(ot::text_width(t, 15));
            }
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& g : got) EXPECT_EQ(g, want);
}

TEST(Draw, GlyphsFollowTheTransform) {
    auto& ts = shared_ts();
    const auto l =
        ts.layout("Voto", 16, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false, false, 0, 0);
    const ot::Color red{1, 0, 0, 1};
    platform::vector::Scene at_origin;
    ot::draw_layout_xf(at_origin, l, red, platform::geom::Affine::identity());
    const auto& res = at_origin.encoding().resources;
    ASSERT_EQ(res.glyph_runs.size(), 1u);
    ASSERT_EQ(res.glyphs.size(), l.lines[0].runs[0].glyphs.size());
    for (std::size_t i = 0; i < res.glyphs.size(); ++i) {
        EXPECT_EQ(res.glyphs[i].x, l.lines[0].runs[0].glyphs[i].x);
        EXPECT_EQ(res.glyphs[i].y, l.lines[0].runs[0].glyphs[i].y);
    }
    EXPECT_EQ(res.glyph_runs[0].transform.to_affine(), platform::geom::Affine::identity());
    platform::vector::Scene moved;
    ot::draw_layout(moved, l, red, 10, 20);
    ASSERT_EQ(moved.encoding().resources.glyph_runs.size(), 1u);
    EXPECT_EQ(moved.encoding().resources.glyph_runs[0].transform.to_affine(),
              platform::geom::Affine::translate(10, 20));
    EXPECT_EQ(moved.encoding().resources.glyphs, res.glyphs);
    // Nothing to draw: nothing recorded.
    platform::vector::Scene empty;
    ot::draw_layout(empty, ot::Layout{}, red, 0, 0);
    EXPECT_TRUE(empty.encoding().is_empty());
}

TEST(Draw, DecorationBarsUseStyleOrFontMetrics) {
    auto& ts = shared_ts();
    const auto l =
        ts.layout("Acta", 20, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, true, true, 0, 0);
    platform::vector::Scene s;
    ot::draw_layout_xf(s, l, ot::Color{0, 0, 0, 1}, platform::geom::Affine::identity());
    // One glyph run and two bars.
    const auto& tags = s.encoding().draw_tags;
    EXPECT_EQ(std::count(tags.begin(), tags.end(), platform::vector::draw_tag::GLYPH_RUN), 1);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), platform::vector::draw_tag::FILL), 2);

    // The style's own offset and thickness replace the font's.
    rt::GlyphRun run = l.lines[0].runs[0];
    run.strikethrough.on = false;
    run.underline = rt::Decoration{true, 5.0f, 2.0f};
    run.glyphs.clear();
    ot::Layout custom;
    custom.lines.push_back(rt::Line{});
    custom.lines[0].runs.push_back(run);
    platform::vector::Scene c;
    ot::draw_layout_xf(c, custom, ot::Color{0, 0, 0, 1}, platform::geom::Affine::identity());
    // The bar is a rectangle path: its points hold y = baseline - 5 and baseline - 3.
    std::vector<float> ys;
    const auto& data = c.encoding().path_data;
    for (std::size_t i = 1; i < data.size(); i += 2) ys.push_back(std::bit_cast<float>(data[i]));
    ASSERT_FALSE(ys.empty());
    const float lo = *std::min_element(ys.begin(), ys.end());
    const float hi = *std::max_element(ys.begin(), ys.end());
    EXPECT_FLOAT_EQ(lo, run.baseline - 5.0f);
    EXPECT_FLOAT_EQ(hi, run.baseline - 3.0f);
}
