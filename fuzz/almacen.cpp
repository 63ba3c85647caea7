// Every file of the store directory, written with the input and read back through the store:
// constitution, roll, running-assembly pointer, assembly, minutes, book state, seed and
// content-store body.
#include "comun.hpp"
#include "platform_crypto/crypto.hpp"
#include "velmora_store/almacen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);
    const velmora_store::Almacen a{fuzz::dir_temporal()};
    const velmora_store::Hash32 id{};
    const std::string nombre = velmora_store::hex(id);

    fuzz::escribir_archivo(a.ruta("constitucion.acta"), e);
    (void)a.constitucion();
    fuzz::escribir_archivo(a.ruta("padron.pad"), e);
    (void)a.padron();
    fuzz::escribir_archivo(a.ruta("actual"), e);
    if (auto actual = a.actual()) (void)a.asamblea(*actual);
    fuzz::escribir_archivo(a.ruta("asambleas") / nombre, e);
    (void)a.asamblea(id);
    (void)a.asambleas();
    fuzz::escribir_archivo(a.ruta("actas") / nombre, e);
    (void)a.acta(id);
    fuzz::escribir_archivo(a.ruta("libro.estado"), e);
    (void)a.semilla_libro();
    if (auto libro = a.libro()) (void)libro->anclar(0);
    fuzz::escribir_archivo(a.ruta("claves") / "ana.seed", e);
    (void)a.keypair("ana");
    (void)a.alias();

    const auto hash = platform::crypto::blake3(std::span<const std::uint8_t>(datos, tamano / 2));
    fuzz::escribir_archivo(a.ruta("cas") / velmora_store::hex(hash), e);
    if (auto b = a.cas_leer(hash))
        fuzz::exigir(platform::crypto::blake3(*b) == hash, "cas devuelve un cuerpo alterado");
    return 0;
}
