// Identity records: the roll, a multi-signature and the constitution with its signatures.
#include <vector>

#include "comun.hpp"
#include "keloma_core/identity.hpp"
#include "keloma_core/multisig.hpp"
#include "keloma_vastry/constitucion.hpp"

namespace rec = platform::record;

namespace {

template <class T>
auto leer(fuzz::Entrada e) {
    rec::Reader r(e);
    return T::decode(r);
}

template <class T>
std::optional<rec::Bytes> escribir(const T& v) {
    rec::Writer w;
    v.encode(w);
    return w.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);
    using keloma_core::identity::Identity;
    using keloma_core::multisig::MultiSignature;
    using keloma_vastry::ActaConstitucional;
    using keloma_vastry::Constitucion;

    fuzz::ida_y_vuelta(e, leer<Identity>, escribir<Identity>, "identity");
    fuzz::ida_y_vuelta(e, leer<MultiSignature>, escribir<MultiSignature>, "multisignature");
    fuzz::ida_y_vuelta(e, leer<Constitucion>, escribir<Constitucion>, "constitucion");
    fuzz::ida_y_vuelta(e, leer<ActaConstitucional>, escribir<ActaConstitucional>, "acta");

    // What a reader does with a decoded act: its seal, its rules and its signatures.
    if (auto acta = leer<ActaConstitucional>(e)) {
        (void)acta->constitucion.sello();
        (void)acta->constitucion.validar();
        (void)acta->verificar();
        const auto m = acta->firmas.verdict(acta->constitucion.sello());
        (void)m;
    }
    return 0;
}
