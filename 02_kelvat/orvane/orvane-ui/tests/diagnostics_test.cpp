// The slow-callback watch, the performance report line, the counting allocator and the
// parsing rules of the environment switches, as plain functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <source_location>
#include <string>
#include <vector>

#include "orvane_ui/alloc.hpp"
#include "orvane_ui/perf.hpp"
#include "orvane_ui/switches.hpp"
#include "orvane_ui/vigia.hpp"

namespace evl = orvane_ui::eventloop;

// Each site keeps its own worst time and a count of its calls: the first call at or over the
// threshold warns with the worker hint, and later calls warn only when they beat that worst.
TEST(Vigia, AnUpdateSiteWarnsFirstThenOnlyAboveItsWorst) {
    evl::vigia::Vigia v;
    const auto a = v.registrar("src/x:1", 150, 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a,
              "orvane: update bloqueó el hilo de UI 150 ms (src/x:1) — el trabajo pesado va a un "
              "worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
    // 120 ms is over the threshold but under the 150 ms worst, so it stays silent while still
    // being counted.
    EXPECT_FALSE(v.registrar("src/x:1", 120, 100));
    // 200 beats 150, and "peor de 3 veces" counts all three calls at this site, including the
    // silent one.
    const auto c = v.registrar("src/x:1", 200, 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c,
              "orvane: update bloqueó el hilo de UI 200 ms (src/x:1) — peor de 3 veces en "
              "este sitio");
    // Exactly the threshold warns; below it, or with the watch off, nothing.
    EXPECT_TRUE(v.registrar("src/y:2", 100, 100));
    EXPECT_FALSE(v.registrar("src/y:3", 99.9, 100));
    // A threshold of 0 turns the watch off, so even 500 ms gives nothing.
    EXPECT_FALSE(v.registrar("src/y:4", 500, 0));
}

// Views keep one worst time for every frame, so the first slow frame warns and later frames warn
// only on a new worst.
TEST(Vigia, ViewsCountEveryFrameAndWarnOnANewWorst) {
    evl::vigia::Vigia v;
    // The budget is 1000/60 ≈ 16.7 ms per frame; 20 ms gives a ceiling of 1000/20 = 50 fps, the
    // figure the first warning reports.
    const auto a = v.registrar_vista("view()", 20, 1000.0 / 60);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a,
              "orvane: view() tardó 20.0 ms y corre en CADA cuadro — si la ventana repinta en "
              "continuo, eso es un techo de 50 fps; el trabajo pesado se precomputa en `update` "
              "o va a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
    EXPECT_FALSE(v.registrar_vista("view()", 18, 1000.0 / 60));
    // 25 beats the 20 ms worst and gives 1000/25 = 40 fps; "3 cuadros" counts the silent 18 ms
    // frame as well.
    const auto c = v.registrar_vista("view()", 25, 1000.0 / 60);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, "orvane: view() tardó 25.0 ms (techo 40 fps) — peor de 3 cuadros");
}

TEST(Vigia, ShortPathsAndSites) {
    // The path is cut after its last "orvane-ui/" segment; a path without that segment comes back
    // whole.
    EXPECT_EQ(evl::vigia::nombre_corto("/a/orvane-ui/b/orvane-ui/src/x.cpp"), "src/x.cpp");
    EXPECT_EQ(evl::vigia::nombre_corto("/a/otro/x.cpp"), "/a/otro/x.cpp");
    const auto here = std::source_location::current();
    // site_of joins the short file name and the line as "file:line", so this test's own location
    // gives the expected string.
    EXPECT_EQ(evl::vigia::site_of(here),
              "tests/diagnostics_test.cpp:" + std::to_string(here.line()));
}

namespace {
// One frame whose view takes half its total and whose other parts are fixed, so the report's sums
// and percentiles can be worked out by hand.
evl::perf::FrameSample sample(double total) {
    evl::perf::FrameSample m;
    m.total = total;
    m.view = total / 2;
    m.entre = 1000;
    m.eventos = 200;
    m.acquire = 100;
    m.submit = 1;
    m.nodes = 12;
    return m;
}
}  // namespace

TEST(Perf, TheReportLineCarriesMeansPercentilesAndItsParts) {
    // The View size set here is printed as "View=208B" in the line.
    evl::perf::set_tam_view(208);
    std::vector<evl::perf::FrameSample> m;
    // Totals run 1 to 60 ms, with mean 30.5 and views at half of each total.
    for (int i = 1; i <= 60; ++i) m.push_back(sample(double(i)));
    m[3].layout_reused = m[4].mount_recycled = true;
    m.front().cache_hits = 2;
    m.back().cache_hits = 9;
    m.back().cache_misses = 1;
    // The second and third arguments appear as the retained and covered counts ("retenidos 30
    // tapados 0").
    const auto l = evl::perf::line(m, 30, 0);
    ASSERT_TRUE(l);
    // The 95th percentile of 60 samples is the 58th smallest (index 57).
    EXPECT_NE(l->find("[orvane-perf] n=60 nodes=12 View=208B | total 30/58 | view 15/29 "),
              std::string::npos)
        << *l;
    // The wall time adds the means, 1000 + 100 + 30.5 = 1130.5 ms, giving 1000/1130.5 ≈ 884.6 fps;
    // idle is 1000 − 200 = 800.
    EXPECT_NE(l->find("| pared 1130 = entre 1000/1000 (eventos 200 + ocio 800) + acquire 100/100 "
                      "+ total 30 ⇒ 884.6 fps"),
              std::string::npos)
        << *l;
    EXPECT_NE(l->find("| layout-reuso 1/60 mount-reciclo 1/60 layout-reciclo 0/60"),
              std::string::npos);
    EXPECT_NE(l->find(" | salteados 0/60 retenidos 30 tapados 0"), std::string::npos);
    // These figures match the growth from the first sample to the last: 9 − 2 = 7 hits and 1 − 0 =
    // 1 miss.
    EXPECT_NE(l->find(" | boundary 7 hits / 1 miss"), std::string::npos);
    EXPECT_NE(l->find(" | over-paint 0 over-tex 0 over-raster 0 over-cache 0/60 submit 1"),
              std::string::npos);
    EXPECT_NE(l->find(" | alloc n/a ("), std::string::npos);
    // No fast-path, covered or skipped frames: that part is left out.
    EXPECT_EQ(evl::perf::line(m, 0, 0)->find("salteados"), std::string::npos);
    // An empty sample list gives no line at all.
    EXPECT_FALSE(evl::perf::line({}, 0, 0));
}

// Each report exchanges what it saw of the two frame counters for their current values, so
// the next one shows only the growth since.
TEST(Perf, EachReportShowsTheCountersGrowthSinceThePreviousOne) {
    namespace perf = evl::perf;
    const std::vector<perf::FrameSample> m{sample(10)};
    // The report goes to stderr and is swallowed here; this first call also takes in any counter
    // growth left by earlier tests, so the next report starts from zero.
    testing::internal::CaptureStderr();
    perf::report(m);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(perf::report::PREVIO.retenidos.load(), perf::RETENIDOS.load());
    EXPECT_EQ(perf::report::PREVIO.ocluidos.load(), perf::OCLUIDOS.load());
    // Growth of 5 and 2 after the exchange is exactly what the second report must show.
    perf::RETENIDOS += 5;
    perf::OCLUIDOS += 2;
    testing::internal::CaptureStderr();
    perf::report(m);
    const std::string second = testing::internal::GetCapturedStderr();
    EXPECT_NE(second.find(" | salteados 0/1 retenidos 5 tapados 2"), std::string::npos) << second;
    testing::internal::CaptureStderr();
    // Nothing grew since the second report, so the retained and covered part is left out.
    perf::report(m);
    const std::string third = testing::internal::GetCapturedStderr();
    EXPECT_EQ(third.find("salteados"), std::string::npos) << third;
}

TEST(Alloc, TheCountingAllocatorCountsBeforeItActs) {
    namespace alloc = orvane_ui::alloc;
    using alloc::ContadorAlloc;
    const auto a0 = alloc::ASIGNACIONES.load();
    const auto b0 = alloc::BYTES.load();
    const auto l0 = alloc::LIBERACIONES.load();
    // The per-thread counters come back as optionals, which must be set before their values are
    // read.
    const auto ha0 = alloc::HILO_ASIGNACIONES(), hb0 = alloc::HILO_BYTES();
    const auto hl0 = alloc::HILO_LIBERACIONES();
    ASSERT_TRUE(ha0 && hb0 && hl0);
    // Bytes count only growth: 100 for the allocation, then 60 for 100→160, 0 for the shrink, and
    // 8 for the zeroed block, 168 in total over 4 acquiring calls.
    void* p = ContadorAlloc::allocate(100);
    p = ContadorAlloc::reallocate(p, 100, 160);
    p = ContadorAlloc::reallocate(p, 160, 10);  // shrinking adds no bytes
    ContadorAlloc::release(p);
    void* z = ContadorAlloc::allocate_zeroed(8);
    EXPECT_EQ(static_cast<unsigned char*>(z)[7], 0);
    ContadorAlloc::release(z);
    EXPECT_EQ(alloc::ASIGNACIONES.load() - a0, 4u);
    EXPECT_EQ(alloc::BYTES.load() - b0, 168u);
    EXPECT_EQ(alloc::LIBERACIONES.load() - l0, 2u);
    // The calling thread's own counts grow alike.
    EXPECT_EQ(*alloc::HILO_ASIGNACIONES() - *ha0, 4u);
    EXPECT_EQ(*alloc::HILO_BYTES() - *hb0, 168u);
    EXPECT_EQ(*alloc::HILO_LIBERACIONES() - *hl0, 2u);
}

// presence is true for any readable value, even empty; presence_but_zero is false only for exactly
// "0"; on stays on unless the value is exactly "0", "no" or "off", and a different casing warns
// but does not switch it off.
TEST(SwitchRules, EachRuleAsWritten) {
    using namespace evl::rule;
    struct Case {
        const char* value;
        bool presence, nonzero, on;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, false, false, true, false}, {"", true, true, true, false},
        {"0", true, false, false, false},     {"00", true, true, true, false},
        {"no", true, true, false, false},     {"off", true, true, false, false},
        {"OFF", true, true, true, true},      {"No", true, true, true, true},
        {"\xff", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(ausente)");
        EXPECT_EQ(presence("V", c.value).value, c.presence);
        EXPECT_EQ(presence_but_zero("V", c.value).value, c.nonzero);
        const auto e = on("V", c.value);
        EXPECT_EQ(e.value, c.on);
        // A byte that is not valid text makes every rule act as if the variable were absent, with
        // the invalid-text warning.
        if (c.value && std::string_view(c.value) == "\xff")
            EXPECT_EQ(*e.aviso, "orvane-ui: V no es texto válido; lo tomo como ausente");
        else
            EXPECT_EQ(e.aviso.has_value(), c.warns);
    }
    EXPECT_EQ(*on("ORVANE_VSYNC_FRAMES", "OFF").aviso,
              "orvane-ui: ORVANE_VSYNC_FRAMES=«OFF» no lo apaga (solo «0», «no» u «off»); sigue "
              "encendido");
}

// Bytes that are laid out like UTF-8 but do not encode a Unicode scalar value in its shortest
// form are not text: every rule takes them as absent.
TEST(SwitchRules, ValuesThatAreNotUnicodeCountAsAbsent) {
    using namespace evl::rule;
    struct Case {
        const char* value;
        bool text;
    };
    const Case cases[] = {
        {"\xed\xa0\x80", false},      // U+D800, a surrogate
        {"\xed\xbf\xbf", false},      // U+DFFF
        {"\xc0\xaf", false},          // "/" in two bytes
        {"\xe0\x80\xaf", false},      // "/" in three bytes
        {"\xf0\x80\x80\xaf", false},  // "/" in four bytes
        {"\xf4\x90\x80\x80", false},  // U+110000
        {"\xf7\xbf\xbf\xbf", false},  // U+1FFFFF
        {"1\xed\xa0\x80", false},     // a good start does not save it
        {"\xed\x9f\xbf", true},       // U+D7FF, just below the surrogates
        {"\xee\x80\x80", true},       // U+E000, just above them
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xc2\x80", true},           // U+0080, the shortest two-byte form
        {"30", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.value)));
        EXPECT_EQ(evl::valid_text(c.value), c.text);
        EXPECT_EQ(presence("V", c.value).value, c.text);
        EXPECT_EQ(presence_but_zero("V", c.value).value, c.text);
        // Presence warns only when the value is not text; readable values give no warning.
        EXPECT_EQ(presence("V", c.value).aviso.has_value(), !c.text);
        // An unreadable value counts as absent, and on's absent value is on.
        EXPECT_TRUE(on("V", c.value).value);
        // An unreadable value gives an interval with no value, the same as absent.
        EXPECT_EQ(interval("V", c.value, 60).value.has_value(), c.text);
        const auto ms = milliseconds("V", c.value, 100);
        // Milliseconds falls back to its default and gives the invalid-text warning instead of a
        // parse warning.
        EXPECT_EQ(ms.aviso == "orvane-ui: V no es texto válido; lo tomo como ausente", !c.text);
    }
}

// Absent, empty and "0" turn the interval off; "1" and "00" give the default 60 with no warning; a
// leading "+" is accepted; signs, spaces, non-digits or values too large for 64 bits give the
// default and a warning.
TEST(SwitchRules, FrameIntervals) {
    using evl::rule::interval;
    struct Case {
        const char* value;
        std::optional<std::uint64_t> n;
        bool aviso;
    };
    const Case cases[] = {
        {nullptr, std::nullopt, false},
        {"", std::nullopt, false},
        {"0", std::nullopt, false},
        {"+30", 30, false},
        {"2", 2, false},
        {"1", 60, false},
        {"00", 60, false},
        {"abc", 60, true},
        {"-5", 60, true},
        {"30 ", 60, true},
        {"+", 60, true},
        {"99999999999999999999", 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(ausente)");
        const auto l = interval("ORVANE_PERF", c.value, 60);
        EXPECT_EQ(l.value, c.n);
        EXPECT_EQ(l.aviso.has_value(), c.aviso);
    }
    EXPECT_EQ(*interval("ORVANE_PERF", "abc", 60).aviso,
              "orvane-ui: ORVANE_PERF=«abc» no es un número de cuadros; uso 60");
}

// The value is read as a floating-point number, so exponents, negatives, zero, inf and NaN are all
// kept as written.
TEST(SwitchRules, Milliseconds) {
    using evl::rule::milliseconds;
    const double d = 100;
    EXPECT_EQ(milliseconds("M", "2.5e2", d).value, 250);
    EXPECT_EQ(milliseconds("M", "-3", d).value, -3);
    EXPECT_EQ(milliseconds("M", "0", d).value, 0);
    EXPECT_TRUE(std::isinf(milliseconds("M", "inf", d).value));
    EXPECT_TRUE(std::isnan(milliseconds("M", "NaN", d).value));
    // Absent and empty both give the default with no warning.
    EXPECT_EQ(milliseconds("M", nullptr, d).value, d);
    EXPECT_EQ(milliseconds("M", "", d).value, d);
    EXPECT_FALSE(milliseconds("M", "", d).aviso);
    // A leading space, hex notation or a unit suffix is rejected: the result is the default, with
    // a warning.
    for (const char* bad : {"abc", " 5", "0x10", "5ms"}) {
        SCOPED_TRACE(bad);
        const auto l = milliseconds("M", bad, d);
        EXPECT_EQ(l.value, d);
        EXPECT_TRUE(l.aviso);
    }
    EXPECT_EQ(*milliseconds("ORVANE_UI_SLOW_MS", "abc", d).aviso,
              "orvane-ui: ORVANE_UI_SLOW_MS=«abc» no es un número; uso 100 ms");
}
