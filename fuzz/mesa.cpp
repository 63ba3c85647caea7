// The ledger desk's files: the persisted state "estado.dastrel" (read, decoded and rebuilt
// into a ledger), a content-store body and an officer's seed.
#include "comun.hpp"
#include "dastrel_mesa/cas.hpp"
#include "dastrel_mesa/persist.hpp"
#include "platform_crypto/crypto.hpp"

namespace persist = dastrel_mesa::persist;
namespace rec = platform::record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);
    fuzz::ida_y_vuelta(
        e,
        [](fuzz::Entrada b) {
            rec::Reader r(b);
            return persist::EstadoRegistro::decode(r);
        },
        [](const persist::EstadoRegistro& s) {
            rec::Writer w;
            s.encode(w);
            return std::optional(w.take());
        },
        "estado");

    const auto& dir = fuzz::dir_temporal();
    fuzz::escribir_archivo(dir / persist::NOMBRE_ESTADO, e);
    if (auto estado = persist::leer_estado(dir)) {
        if (auto registro = estado->reconstruir()) (void)registro->anclar(0);
    }
    (void)persist::cargar_registro(dir);

    fuzz::escribir_archivo(dir / "claves" / "oficial.seed", e);
    (void)persist::pubkey_funcionario(dir, "oficial");
    (void)persist::listar_funcionarios(dir);

    // A body stored under the hash of other bytes is reported, never returned.
    const auto hash = platform::crypto::blake3(std::span<const std::uint8_t>(datos, tamano / 2));
    fuzz::escribir_archivo(dastrel_mesa::cas::ruta_de(dir, hash), e);
    if (auto b = dastrel_mesa::cas::leer(dir, hash))
        fuzz::exigir(platform::crypto::blake3(*b) == hash, "cas devuelve un cuerpo alterado");
    return 0;
}
