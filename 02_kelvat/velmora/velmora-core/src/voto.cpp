#include "velmora_core/voto.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "comun.hpp"

namespace velmora_core::voto {

using platform::record::DecodeError;
using platform::record::Err;
using platform::record::Reader;
using platform::record::Result;
using platform::record::Writer;
using Bytes = std::vector<std::uint8_t>;

namespace {
// Wherever a choice enters signed or committed bytes it is its index plus one.
std::uint8_t byte_de(Sentido s) {
    return static_cast<std::uint8_t>(s) + 1;
}

Result<Sentido, DecodeError> leer_sentido(Reader& r) {
    std::uint32_t i = PR_TRY(r.index(3));
    return static_cast<Sentido>(i);
}

// The commitment an opening opens: it depends on the opening and the proposal alone.
Hash32 compromiso_de(const Apertura& a, const Hash32& propuesta) {
    return comprometer(preimagen_secreta(propuesta, a.votante, a.sentido), a.sal);
}
}  // namespace

const char* texto(Sentido s) {
    switch (s) {
        case Sentido::AFavor:
            return "a favor";
        case Sentido::EnContra:
            return "en contra";
        case Sentido::Abstencion:
            return "me abstengo";
    }
    return "";
}

Hash32 canonico_voto(const Hash32& propuesta, Sentido sentido) {
    std::array<std::uint8_t, 33> m{};
    std::copy(propuesta.begin(), propuesta.end(), m.begin());
    m[32] = byte_de(sentido);
    return detalle::hash(m);
}

std::array<std::uint8_t, 65> preimagen_secreta(const Hash32& propuesta, const IdentityId& votante,
                                               Sentido sentido) {
    std::array<std::uint8_t, 65> m{};
    std::copy(propuesta.begin(), propuesta.end(), m.begin());
    const auto& id = detalle::bytes_de(votante);
    std::copy(id.begin(), id.end(), m.begin() + 32);
    m[64] = byte_de(sentido);
    return m;
}

Hash32 comprometer(platform::record::ByteView preimagen, const Hash32& sal) {
    Bytes b(sal.begin(), sal.end());
    b.insert(b.end(), preimagen.begin(), preimagen.end());
    return detalle::hash(b);
}

Sufragio Sufragio::emitir(const keloma_core::identity::Keypair& par, const Hash32& propuesta,
                          Sentido sentido) {
    return Sufragio{par.identity_id(), sentido,
                    detalle::firmar_uno(par, canonico_voto(propuesta, sentido))};
}

bool Sufragio::valido(const Hash32& propuesta) const {
    return detalle::firmo(firma, canonico_voto(propuesta, sentido), votante);
}

Compromiso Compromiso::depositar(const keloma_core::identity::Keypair& par, const Hash32& propuesta,
                                 Sentido sentido, const Hash32& sal) {
    IdentityId votante = par.identity_id();
    Hash32 c = comprometer(preimagen_secreta(propuesta, votante, sentido), sal);
    return Compromiso{votante, c, detalle::firmar_uno(par, c)};
}

bool Compromiso::valido() const {
    return detalle::firmo(firma, compromiso, votante);
}

bool Apertura::abre(const Hash32& propuesta, const Hash32& c) const {
    return compromiso_de(*this, propuesta) == c;
}

namespace {

// An opening's own commitment and its voter: a commitment is opened by an opening of its voter
// whose commitment it is.
struct Abre {
    Hash32 compromiso;
    IdentityId votante;
    bool operator==(const Abre&) const = default;
};

// The commitment is a BLAKE3 output computed here, so its first bytes spread evenly whatever
// the file holds; the voter, which the file chooses, takes no part in the bucket.
struct HashAbre {
    std::size_t operator()(const Abre& a) const noexcept {
        std::size_t h = 0;
        std::memcpy(&h, a.compromiso.data(), sizeof h);
        return h;
    }
};

}  // namespace

Escrutinio Votacion::escrutar(const Hash32& propuesta,
                              const std::vector<IdentityId>& presentes) const {
    // A ballot's signature is checked only when the ballot could count: an invalid ballot, an
    // absent voter and a voter already counted all land in sin_contar alike, so a file full of
    // one member's repeats costs one check, not one a ballot.
    struct Papeleta {
        Sentido sentido;
        const IdentityId* votante;
        const Sufragio* sufragio;      // an open ballot
        const Compromiso* compromiso;  // an opened envelope; neither: one never opened
        bool valida(const Hash32& propuesta) const {
            return sufragio ? sufragio->valido(propuesta) : compromiso && compromiso->valido();
        }
    };
    std::vector<Papeleta> papeletas;
    if (const auto* a = abierta()) {
        papeletas.reserve(a->sufragios.size());
        for (const auto& s : a->sufragios)
            papeletas.push_back({s.sentido, &s.votante, &s, nullptr});
    } else if (const auto* s = secreta()) {
        // Each opening's commitment depends on the opening alone: computed once, then found by
        // the commitment and voter it opens. The first opening in list order keeps its place,
        // as a search from the first would find it.
        std::unordered_map<Abre, std::size_t, HashAbre> primera;
        primera.reserve(s->aperturas.size());
        for (std::size_t i = 0; i < s->aperturas.size(); ++i) {
            const auto& ap = s->aperturas[i];
            primera.try_emplace(Abre{compromiso_de(ap, propuesta), ap.votante}, i);
        }
        papeletas.reserve(s->compromisos.size());
        for (const auto& c : s->compromisos) {
            const auto hallada = primera.find(Abre{c.compromiso, c.votante});
            if (hallada != primera.end())
                papeletas.push_back(
                    {s->aperturas[hallada->second].sentido, &c.votante, nullptr, &c});
            else
                papeletas.push_back({Sentido::AFavor, &c.votante, nullptr, nullptr});
        }
    }
    // Only a present member is ever counted, so the counted ones are marks beside the sorted
    // present list.
    std::vector<IdentityId> orden(presentes);
    std::sort(orden.begin(), orden.end());
    orden.erase(std::unique(orden.begin(), orden.end()), orden.end());
    std::vector<bool> contado(orden.size(), false);
    Escrutinio e;
    for (const auto& p : papeletas) {
        const auto donde = std::lower_bound(orden.begin(), orden.end(), *p.votante);
        if (donde == orden.end() || *donde != *p.votante) {
            ++e.sin_contar;
            continue;
        }
        const auto i = static_cast<std::size_t>(donde - orden.begin());
        if (contado[i] || !p.valida(propuesta)) {
            ++e.sin_contar;
            continue;
        }
        contado[i] = true;
        switch (p.sentido) {
            case Sentido::AFavor:
                ++e.a_favor;
                break;
            case Sentido::EnContra:
                ++e.en_contra;
                break;
            case Sentido::Abstencion:
                ++e.abstenciones;
                break;
        }
    }
    return e;
}

void codificar(Writer& w, const Votacion& v) {
    w.index(static_cast<std::uint32_t>(v.forma.index()));
    if (const auto* a = v.abierta()) {
        w.count(a->sufragios.size());
        for (const auto& s : a->sufragios) {
            detalle::escribir_id(w, s.votante);
            w.index(static_cast<std::uint32_t>(s.sentido));
            detalle::escribir_multifirma(w, s.firma);
        }
    } else if (const auto* s = v.secreta()) {
        w.count(s->compromisos.size());
        for (const auto& c : s->compromisos) {
            detalle::escribir_id(w, c.votante);
            w.fixed(c.compromiso);
            detalle::escribir_multifirma(w, c.firma);
        }
        w.count(s->aperturas.size());
        for (const auto& a : s->aperturas) {
            detalle::escribir_id(w, a.votante);
            w.index(static_cast<std::uint32_t>(a.sentido));
            w.fixed(a.sal);
        }
    }
}

Result<Votacion, DecodeError> leer_votacion(Reader& r) {
    std::uint32_t variante = PR_TRY(r.index(2));
    if (variante == 0) {
        Abierta a;
        std::uint64_t n = PR_TRY(r.count());
        a.sufragios.reserve(detalle::reserva(r, n, 34));
        for (std::uint64_t i = 0; i < n; ++i) {
            Sufragio s;
            s.votante = PR_TRY(detalle::leer_id(r));
            s.sentido = PR_TRY(leer_sentido(r));
            s.firma = PR_TRY(detalle::leer_multifirma(r));
            a.sufragios.push_back(std::move(s));
        }
        return Votacion{std::move(a)};
    }
    Secreta s;
    std::uint64_t n = PR_TRY(r.count());
    s.compromisos.reserve(detalle::reserva(r, n, 65));
    for (std::uint64_t i = 0; i < n; ++i) {
        Compromiso c;
        c.votante = PR_TRY(detalle::leer_id(r));
        c.compromiso = PR_TRY(r.fixed<32>());
        c.firma = PR_TRY(detalle::leer_multifirma(r));
        s.compromisos.push_back(std::move(c));
    }
    std::uint64_t m = PR_TRY(r.count());
    s.aperturas.reserve(detalle::reserva(r, m, 65));
    for (std::uint64_t i = 0; i < m; ++i) {
        Apertura a;
        a.votante = PR_TRY(detalle::leer_id(r));
        a.sentido = PR_TRY(leer_sentido(r));
        a.sal = PR_TRY(r.fixed<32>());
        s.aperturas.push_back(a);
    }
    return Votacion{std::move(s)};
}

void codificar(Writer& w, const Escrutinio& e) {
    w.u32(e.a_favor);
    w.u32(e.en_contra);
    w.u32(e.abstenciones);
    w.u32(e.sin_contar);
}

Result<Escrutinio, DecodeError> leer_escrutinio(Reader& r) {
    Escrutinio e;
    e.a_favor = PR_TRY(r.u32());
    e.en_contra = PR_TRY(r.u32());
    e.abstenciones = PR_TRY(r.u32());
    e.sin_contar = PR_TRY(r.u32());
    return e;
}

}  // namespace velmora_core::voto
