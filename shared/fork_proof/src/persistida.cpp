#include "fork_proof/persistida.hpp"

#include <utility>

namespace fork_proof {

namespace rec = platform::record;

EntradaPersistida EntradaPersistida::desde(const EntradaFirmada& e) {
    return EntradaPersistida{e.seq, e.prev, e.datos, e.firma};
}

EntradaFirmada EntradaPersistida::entrada() const& {
    return EntradaFirmada{datos, seq, prev, firma};
}

EntradaFirmada EntradaPersistida::entrada() && {
    return EntradaFirmada{std::move(datos), seq, prev, firma};
}

void EntradaPersistida::encode(rec::Writer& w) const {
    w.u64(seq);
    w.fixed(prev);
    w.bytes(datos);
    w.fixed(firma);
}

rec::Result<EntradaPersistida, rec::DecodeError> EntradaPersistida::decode(rec::Reader& r) {
    EntradaPersistida e;
    e.seq = PR_TRY(r.u64());
    e.prev = PR_TRY(r.fixed<32>());
    e.datos = PR_TRY(r.bytes());
    e.firma = PR_TRY(r.fixed<64>());
    return e;
}

}  // namespace fork_proof
