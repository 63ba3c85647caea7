// The slow-callback watch, the performance report line, the counting allocator and the
// parsing rules of the environment switches, as plain functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <source_location>
#include <string>
#include <vector>

#include "orvane_ui/alloc.hpp"
#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/perf.hpp"
#include "orvane_ui/vigia.hpp"

namespace el = orvane_ui::eventloop;

// registrar takes a site, a time in ms and a threshold: the first warning at a site carries the
// advice, a later time not above the site's worst (120 after 150) stays silent, and a new worst
// (200) warns with how many times the site has been seen, here 3.
TEST(Vigia, AnUpdateSiteWarnsFirstThenOnlyAboveItsWorst) {
    el::vigia::Vigia v;
    const auto a = v.registrar("src/x:1", 150, 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a,
              "orvane: update bloqueó el hilo de UI 150 ms (src/x:1) — el trabajo pesado va a un "
              "worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
    EXPECT_FALSE(v.registrar("src/x:1", 120, 100));
    const auto c = v.registrar("src/x:1", 200, 100);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c,
              "orvane: update bloqueó el hilo de UI 200 ms (src/x:1) — peor de 3 veces en "
              "este sitio");
    // Exactly the threshold warns; below it, or with the watch off, nothing.
    EXPECT_TRUE(v.registrar("src/y:2", 100, 100));
    // 99.9 is just under the 100 ms threshold, so nothing is reported.
    EXPECT_FALSE(v.registrar("src/y:3", 99.9, 100));
    // A zero threshold turns the watch off even for 500 ms.
    EXPECT_FALSE(v.registrar("src/y:4", 500, 0));
}

// The budget is one 60 Hz frame, about 16.7 ms; the fps ceiling is 1000 divided by the view time,
// so 20 ms gives 50 fps and 25 ms gives 40 fps.
TEST(Vigia, ViewsCountEveryFrameAndWarnOnANewWorst) {
    el::vigia::Vigia v;
    const auto a = v.registrar_vista("view()", 20, 1000.0 / 60);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a,
              "orvane: view() tardó 20.0 ms y corre en CADA cuadro — si la ventana repinta en "
              "continuo, eso es un techo de 50 fps; el trabajo pesado se precomputa en `update` "
              "o va a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
    // 18 ms is under the worst of 20, so no warning, but the frame still counts toward the "3
    // cuadros" below.
    EXPECT_FALSE(v.registrar_vista("view()", 18, 1000.0 / 60));
    const auto c = v.registrar_vista("view()", 25, 1000.0 / 60);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, "orvane: view() tardó 25.0 ms (techo 40 fps) — peor de 3 cuadros");
}

TEST(Vigia, ShortPathsAndSites) {
    // The path is cut after its last "orvane-ui/" segment; a path without that segment comes back
    // whole.
    EXPECT_EQ(el::vigia::nombre_corto("/a/orvane-ui/b/orvane-ui/src/x.cpp"), "src/x.cpp");
    EXPECT_EQ(el::vigia::nombre_corto("/a/otro/x.cpp"), "/a/otro/x.cpp");
    const auto aqui = std::source_location::current();
    EXPECT_EQ(el::vigia::sitio_de(aqui),
              "tests/diagnostico_test.cpp:" + std::to_string(aqui.line()));
}

namespace {
// Every sample has view at half its total and the same between-frame, event, acquire and submit
// times, so only total and view vary.
el::perf::Muestra muestra(double total) {
    el::perf::Muestra m;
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

// With totals 1 to 60 the mean is 30.5, printed as 30, and the view mean 15.25 is printed as 15;
// the wall time is 1000 + 100 + 30.5 = 1130.5 ms, printed as 1130, and 1000 / 1130.5 ms gives
// 884.6 fps, while ocio is entre minus eventos, 1000 − 200 = 800.
TEST(Perf, TheReportLineCarriesMeansPercentilesAndItsParts) {
    el::perf::set_tam_view(208);
    std::vector<el::perf::Muestra> m;
    for (int i = 1; i <= 60; ++i) m.push_back(muestra(double(i)));
    m[3].layout_reused = m[4].mount_recycled = true;
    m.front().cache_hits = 2;
    m.back().cache_hits = 9;
    m.back().cache_misses = 1;
    // The second argument shows up as the "retenidos 30" count.
    const auto l = el::perf::linea(m, 30, 0);
    ASSERT_TRUE(l);
    // The 95th percentile of 60 samples is the 58th smallest (index 57).
    EXPECT_NE(l->find("[orvane-perf] n=60 nodes=12 View=208B | total 30/58 | view 15/29 "),
              std::string::npos)
        << *l;
    EXPECT_NE(l->find("| pared 1130 = entre 1000/1000 (eventos 200 + ocio 800) + acquire 100/100 "
                      "+ total 30 ⇒ 884.6 fps"),
              std::string::npos)
        << *l;
    EXPECT_NE(l->find("| layout-reuso 1/60 mount-reciclo 1/60 layout-reciclo 0/60"),
              std::string::npos);
    EXPECT_NE(l->find(" | salteados 0/60 retenidos 30 tapados 0"), std::string::npos);
    // The boundary figures are last minus first sample: 9 − 2 = 7 hits and 1 − 0 = 1 miss.
    EXPECT_NE(l->find(" | boundary 7 hits / 1 miss"), std::string::npos);
    EXPECT_NE(l->find(" | over-paint 0 over-tex 0 over-raster 0 over-cache 0/60 submit 1"),
              std::string::npos);
    EXPECT_NE(l->find(" | alloc n/a ("), std::string::npos);
    // No fast-path, covered or skipped frames: that part is left out.
    EXPECT_EQ(el::perf::linea(m, 0, 0)->find("salteados"), std::string::npos);
    // No samples, no report line.
    EXPECT_FALSE(el::perf::linea({}, 0, 0));
}

TEST(Alloc, TheCountingAllocatorCountsBeforeItActs) {
    using orvane_ui::alloc::ContadorAlloc;
    const auto a0 = orvane_ui::alloc::ASIGNACIONES.load();
    const auto b0 = orvane_ui::alloc::BYTES.load();
    const auto l0 = orvane_ui::alloc::LIBERACIONES.load();
    const auto h0 = *orvane_ui::alloc::contador_hilo();
    // Byte count: 100 from this allocation, plus 60 from growing to 160, nothing from shrinking to
    // 10, plus 8 zeroed, for 168; four allocating calls and two releases.
    void* p = ContadorAlloc::allocate(100);
    p = ContadorAlloc::reallocate(p, 100, 160);
    p = ContadorAlloc::reallocate(p, 160, 10);  // shrinking adds no bytes
    ContadorAlloc::release(p);
    void* z = ContadorAlloc::allocate_zeroed(8);
    EXPECT_EQ(static_cast<unsigned char*>(z)[7], 0);
    ContadorAlloc::release(z);
    EXPECT_EQ(orvane_ui::alloc::ASIGNACIONES.load() - a0, 4u);
    EXPECT_EQ(orvane_ui::alloc::BYTES.load() - b0, 168u);
    EXPECT_EQ(orvane_ui::alloc::LIBERACIONES.load() - l0, 2u);
    const auto h = *orvane_ui::alloc::contador_hilo();
    // The per-thread counter moves by the same amounts as the global ones.
    EXPECT_EQ(h.asignaciones - h0.asignaciones, 4u);
    EXPECT_EQ(h.bytes - h0.bytes, 168u);
}

// presencia is true for any valid text, even "" or "0"; presencia_no_cero is false only for
// exactly "0", so "00" counts as set; encendido is off only for "0", "no" or "off" exactly, and
// "OFF" or "No" stay on with a warning.
TEST(Interruptores, EachRuleAsWritten) {
    using namespace el::regla;
    struct Caso {
        const char* valor;
        bool presencia, no_cero, encendido;
        bool aviso_encendido;
    };
    const Caso casos[] = {
        {nullptr, false, false, true, false}, {"", true, true, true, false},
        {"0", true, false, false, false},     {"00", true, true, true, false},
        {"no", true, true, false, false},     {"off", true, true, false, false},
        {"OFF", true, true, true, true},      {"No", true, true, true, true},
        {"\xff", false, false, true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor ? c.valor : "(ausente)");
        EXPECT_EQ(presencia("V", c.valor).valor, c.presencia);
        EXPECT_EQ(presencia_no_cero("V", c.valor).valor, c.no_cero);
        const auto e = encendido("V", c.valor);
        EXPECT_EQ(e.valor, c.encendido);
        // A byte that is not UTF-8 is taken as absent, so encendido falls back to on, but with its
        // own warning.
        if (c.valor && std::string_view(c.valor) == "\xff")
            EXPECT_EQ(*e.aviso, "orvane-ui: V no es texto válido; lo tomo como ausente");
        else
            EXPECT_EQ(e.aviso.has_value(), c.aviso_encendido);
    }
    EXPECT_EQ(*encendido("ORVANE_VSYNC_FRAMES", "OFF").aviso,
              "orvane-ui: ORVANE_VSYNC_FRAMES=«OFF» no lo apaga (solo «0», «no» u «off»); sigue "
              "encendido");
}

// Bytes that are laid out like UTF-8 but do not encode a Unicode scalar value in its shortest
// form are not text: every rule takes them as absent.
TEST(Interruptores, ValuesThatAreNotUnicodeCountAsAbsent) {
    using namespace el::regla;
    struct Caso {
        const char* valor;
        bool texto;
    };
    const Caso casos[] = {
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
    // Invalid text behaves as an absent variable: presencia and presencia_no_cero are false,
    // encendido stays on, intervalo gives no value and milisegundos warns; a valid but non-numeric
    // value still gets a fallback interval, so intervalo has a value.
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.valor)));
        EXPECT_EQ(el::texto_valido(c.valor), c.texto);
        EXPECT_EQ(presencia("V", c.valor).valor, c.texto);
        EXPECT_EQ(presencia_no_cero("V", c.valor).valor, c.texto);
        EXPECT_EQ(presencia("V", c.valor).aviso.has_value(), !c.texto);
        EXPECT_TRUE(encendido("V", c.valor).valor);
        EXPECT_EQ(intervalo("V", c.valor, 60).valor.has_value(), c.texto);
        const auto ms = milisegundos("V", c.valor, 100);
        EXPECT_EQ(ms.aviso == "orvane-ui: V no es texto válido; lo tomo como ausente", !c.texto);
    }
}

// intervalo turns off on absent, empty or "0"; "1" and "00" quietly give the default 60; letters,
// a sign without digits, a minus, a trailing space or a number past 64 bits give 60 with a
// warning.
TEST(Interruptores, FrameIntervals) {
    using el::regla::intervalo;
    struct Caso {
        const char* valor;
        std::optional<std::uint64_t> n;
        bool aviso;
    };
    const Caso casos[] = {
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
    // The same variable name is used for every case so the warning text below can be checked.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor ? c.valor : "(ausente)");
        const auto l = intervalo("ORVANE_PERF", c.valor, 60);
        EXPECT_EQ(l.valor, c.n);
        EXPECT_EQ(l.aviso.has_value(), c.aviso);
    }
    EXPECT_EQ(*intervalo("ORVANE_PERF", "abc", 60).aviso,
              "orvane-ui: ORVANE_PERF=«abc» no es un número de cuadros; uso 60");
}

// milisegundos accepts exponents, negatives, inf and NaN; absent or empty gives the default
// without a warning, and a leading space, hex or a unit suffix gives the default with a warning
// that names it in ms.
TEST(Interruptores, Milliseconds) {
    using el::regla::milisegundos;
    const double d = 100;
    EXPECT_EQ(milisegundos("M", "2.5e2", d).valor, 250);
    EXPECT_EQ(milisegundos("M", "-3", d).valor, -3);
    EXPECT_EQ(milisegundos("M", "0", d).valor, 0);
    EXPECT_TRUE(std::isinf(milisegundos("M", "inf", d).valor));
    EXPECT_TRUE(std::isnan(milisegundos("M", "NaN", d).valor));
    EXPECT_EQ(milisegundos("M", nullptr, d).valor, d);
    EXPECT_EQ(milisegundos("M", "", d).valor, d);
    EXPECT_FALSE(milisegundos("M", "", d).aviso);
    for (const char* malo : {"abc", " 5", "0x10", "5ms"}) {
        SCOPED_TRACE(malo);
        const auto l = milisegundos("M", malo, d);
        EXPECT_EQ(l.valor, d);
        EXPECT_TRUE(l.aviso);
    }
    EXPECT_EQ(*milisegundos("ORVANE_UI_SLOW_MS", "abc", d).aviso,
              "orvane-ui: ORVANE_UI_SLOW_MS=«abc» no es un número; uso 100 ms");
}
