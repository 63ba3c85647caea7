// The witness file "testigo.pc" pinned by hand: a count, then each head (serie, altura, root,
// log head, date, authority, raw signature). A hand-written file reads back field by field,
// and entering minutes keeps its heads byte for byte ahead of the new one.
#include "comun.hpp"
#include "prueba/bytes_fijos.hpp"

namespace {

using namespace prueba_modelo;
using namespace velmora_app_orvane::modelo;
using prueba::fijos::h;
using prueba::fijos::lleno;
using prueba::fijos::x;

class BytesFijos : public ConTemporal {};

// serie "asamblea", altura 300, raiz, cabeza_log, fecha 1783000000, autoridad, firma.
const std::string CABEZA = "08 6173616d626c6561 ac02" + x(0x11, 32) + x(0x22, 32) +
                           "c0d799d206" + x(0x33, 32) + x(0x44, 64);

}  // namespace

TEST_F(BytesFijos, TestigoPcHeadsReadFieldByField) {
    const fs::path dir = muestra();
    escribir(dir / "testigo.pc", h("02" + CABEZA + CABEZA));
    const auto vistas = cabezas(velmora_store::Almacen{dir});
    ASSERT_EQ(vistas.size(), 2u);
    const dastrel_core::tipos::Cabeza esperada{"asamblea",       300, lleno<32>(0x11),
                                                lleno<32>(0x22), 1783000000,
                                                lleno<32>(0x33), lleno<64>(0x44)};
    EXPECT_EQ(vistas[0], esperada);
    EXPECT_EQ(vistas[1], esperada);
}

TEST_F(BytesFijos, EnteringMinutesKeepsTheSeenHeadsAheadOfTheNewOne) {
    const fs::path dir = muestra();
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(asistir(dir, a).has_value());
    ASSERT_TRUE(cerrar(dir, 0).has_value());
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(firmar(dir, a).has_value());
    escribir(dir / "testigo.pc", h("01" + CABEZA));
    ASSERT_TRUE(asentar(dir, "ana").has_value());

    const Bytes b = leer(dir / "testigo.pc");
    const Bytes antes = h("02" + CABEZA);
    ASSERT_GT(b.size(), antes.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(antes.size())), antes);
    // The new head: the book's series and its five entries.
    const Bytes nueva(b.begin() + static_cast<std::ptrdiff_t>(antes.size()), b.end());
    EXPECT_EQ(Bytes(nueva.begin(), nueva.begin() + 10), h("08 6173616d626c6561 05"));
}
