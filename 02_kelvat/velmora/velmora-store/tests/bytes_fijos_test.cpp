// The store's own files pinned to the bytes their layouts give, written out by hand: the
// book state, the member roll and the running-assembly pointer, as the store writes them to
// disk and reads them back.
#include <gtest/gtest.h>

#include "comun.hpp"
#include "prueba/bytes_fijos.hpp"
#include "velmora_store/almacen.hpp"

using prueba::fijos::h;
using prueba::fijos::iguales;
using prueba::fijos::lleno;
using prueba::fijos::x;

namespace {

using BytesFijos = banco::DirTemporal;

velmora_store::EstadoLibro estado() {
    velmora_store::EstadoLibro e;
    e.semilla = lleno<32>(0x11);
    e.serie = "asamblea";
    e.llave = lleno<32>(0x22);
    e.entradas = {{0, lleno<32>(0x00), {0x03, 0x04}, lleno<64>(0x55)},
                  {300, lleno<32>(0x33), {}, lleno<64>(0x66)}};
    return e;
}
// semilla, serie, llave, two entries: seq, prev, datos with its length, firma raw.
const std::string ESTADO = x(0x11, 32) + "08 6173616d626c6561" + x(0x22, 32) + "02" + "00" +
                           x(0x00, 32) + "02 0304" + x(0x55, 64) + "ac02" + x(0x33, 32) + "00" +
                           x(0x66, 64);

}  // namespace

TEST_F(BytesFijos, LibroEstado) {
    iguales(estado().serializar(), ESTADO);
    auto leido = velmora_store::EstadoLibro::deserializar(h(ESTADO));
    ASSERT_TRUE(leido);
    EXPECT_EQ(*leido, estado());

    escribir(almacen.ruta("libro.estado"), h(ESTADO));
    auto desde_disco = velmora_store::Almacen::leer(almacen.ruta("libro.estado"));
    ASSERT_TRUE(desde_disco);
    EXPECT_EQ(*desde_disco, estado());
    auto semilla = almacen.semilla_libro();
    ASSERT_TRUE(semilla);
    EXPECT_EQ(*semilla, lleno<32>(0x11));
}

TEST_F(BytesFijos, PadronIsACountAndTheIdentities) {
    using keloma_core::identity::Identity;
    using keloma_core::identity::IdentityKind;
    const std::vector<Identity> padron{{IdentityKind::Persona, lleno<32>(0x44), "ana"},
                                       {IdentityKind::Servicio, lleno<32>(0x45), ""}};
    ASSERT_TRUE(almacen.guardar_padron(padron));
    // Each identity: kind index, public key, label.
    const std::string esperado = "02  00" + x(0x44, 32) + "03 616e61  03" + x(0x45, 32) + "00";
    iguales(leer(almacen.ruta("padron.pad")), esperado);
    auto leido = almacen.padron();
    ASSERT_TRUE(leido);
    EXPECT_EQ(*leido, padron);
}

TEST_F(BytesFijos, ActualIsSixtyFourLowercaseHexDigits) {
    velmora_store::Hash32 id{};
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xa0 + i % 16);
    ASSERT_TRUE(almacen.init());
    ASSERT_TRUE(almacen.fijar_actual(id));
    const auto b = leer(almacen.ruta("actual"));
    EXPECT_EQ(std::string(b.begin(), b.end()),
              "a0a1a2a3a4a5a6a7a8a9aaabacadaeafa0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    auto leido = almacen.actual();
    ASSERT_TRUE(leido);
    EXPECT_EQ(*leido, id);
}
