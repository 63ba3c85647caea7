#include "dastrel_core/verify.hpp"

#include <algorithm>

#include "dastrel_core/merkle.hpp"
#include "dastrel_core/texto.hpp"
#include "dastrel_core/lotes.hpp"

namespace dastrel_core::verify {

namespace rec = platform::record;
using gestion::Gestion;
using gestion::Traspaso;
using tipos::Carga;
using V = RojoRegistro::Variante;

const char* nombre(V v) {
    switch (v) {
        case V::SeqNoConsecutiva:
            return "SeqNoConsecutiva";
        case V::CadenaRota:
            return "CadenaRota";
        case V::FirmaCadenaInvalida:
            return "FirmaCadenaInvalida";
        case V::CargaIlegible:
            return "CargaIlegible";
        case V::FirmaFuncionarioInvalida:
            return "FirmaFuncionarioInvalida";
        case V::ActoSinDelegacion:
            return "ActoSinDelegacion";
        case V::DelegacionNoAutorizada:
            return "DelegacionNoAutorizada";
        case V::DelegacionVencida:
            return "DelegacionVencida";
        case V::DelegacionRevocada:
            return "DelegacionRevocada";
        case V::Antedatacion:
            return "Antedatacion";
        case V::GestionInvalida:
            return "GestionInvalida";
        case V::EpocaFueraDeOrden:
            return "EpocaFueraDeOrden";
        case V::TraspasoNoAutorizado:
            return "TraspasoNoAutorizado";
        case V::FirmaDeGestionSaliente:
            return "FirmaDeGestionSaliente";
    }
    return "RojoRegistro";
}

std::string texto_debug(const RojoRegistro& r) {
    std::string s = nombre(r.variante);
    s += " { seq: " + std::to_string(r.seq);
    if (r.variante == V::DelegacionRevocada) s += ", revocada_en: " + std::to_string(r.revocada_en);
    if (r.variante == V::Antedatacion)
        s += ", timestamp: " + std::to_string(r.timestamp) + ", tope: " + std::to_string(r.tope);
    return s + " }";
}

namespace {

struct DelegacionVista {
    Llave32 llave;
    std::string serie;
    std::uint64_t desde;
    std::uint64_t hasta;
};

struct RevocacionVista {
    Llave32 llave;
    std::string serie;
    std::uint64_t revocada_en;
};

struct GestionVigente {
    std::vector<Llave32> guardianes;
    std::uint32_t umbral;
    std::uint64_t epoca;
};

RojoRegistro rojo(V v, std::uint64_t seq) {
    return RojoRegistro{v, seq, 0, 0, 0};
}

// What each entry's checks come to, worked out ahead of the replay. The chain key an entry is
// checked against is the one every earlier hand-over leaves in force; the replay reaches an
// entry only if those hand-overs were lawful, so for every entry it reaches the prediction is
// the key it holds.
struct Previsto {
    std::vector<Hash32> digest;
    std::vector<std::optional<Carga>> carga;
    std::vector<Llave32> llave;
    std::vector<char> firma_cadena;       // the chain signature under `llave`
    std::vector<char> firma_funcionario;  // an act's officer signature

    Previsto(const fork_proof::LogFirmado& log, unsigned hilos) {
        const std::size_t n = log.entradas.size();
        digest.resize(n);
        carga.resize(n);
        llave.resize(n);
        firma_cadena.assign(n, 0);
        firma_funcionario.assign(n, 0);
        constexpr std::size_t LOTE = 64;
        en_lotes(n, LOTE, hilos, [&](std::size_t i) {
            const auto& e = log.entradas[i];
            digest[i] = e.hash();
            if (auto c = Carga::deserializar(e.datos)) carga[i] = std::move(*c);
            if (!carga[i]) return;
            if (auto* a = std::get_if<tipos::ActoAsentado>(&carga[i]->valor))
                firma_funcionario[i] = verificar_hash(a->autor, a->acto.canonico(), a->firma);
        });
        Llave32 vigente = log.autor;
        for (std::size_t i = 0; i < n; ++i) {
            llave[i] = vigente;
            if (!carga[i]) continue;
            if (auto* t = std::get_if<Traspaso>(&carga[i]->valor))
                if (t->gestion.llave_cadena) vigente = *t->gestion.llave_cadena;
        }
        en_lotes(n, LOTE, hilos, [&](std::size_t i) {
            firma_cadena[i] = verificar_hash(llave[i], digest[i], log.entradas[i].firma);
        });
    }
};

}  // namespace

rec::Result<ResumenRegistro, RojoRegistro> verificar_registro(
    const fork_proof::LogFirmado& log, const std::string& serie,
    std::span<const tipos::Cabeza> cabezas_conocidas) {
    return verificar_registro(log, serie, cabezas_conocidas, 0);
}

rec::Result<ResumenRegistro, RojoRegistro> verificar_registro(
    const fork_proof::LogFirmado& log, const std::string& serie,
    std::span<const tipos::Cabeza> cabezas_conocidas, unsigned hilos) {
    ResumenRegistro res;
    res.serie = serie;
    res.llave_genesis = log.autor;

    // Published heads of this series by height, so that "the latest head date among heads
    // published before entry i" is a running maximum.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> anclas;  // (altura, fecha)
    for (const auto& c : cabezas_conocidas)
        if (c.serie == serie) anclas.emplace_back(c.altura, c.fecha);
    std::sort(anclas.begin(), anclas.end());
    std::size_t siguiente_ancla = 0;
    std::optional<std::uint64_t> tope_fecha;

    // The signature checks are independent of one another, so they run first across the cores;
    // the replay below stays in order and reads their results, which keeps the verdict and the
    // first fault exactly those of an audit that checks one entry at a time.
    Previsto previsto(log, hilos);

    Hash32 previo{};
    Llave32 llave_vigente = log.autor;
    std::vector<Llave32> retiradas;
    std::optional<GestionVigente> vigente;
    std::vector<DelegacionVista> delegaciones;
    std::vector<RevocacionVista> revocaciones;

    for (std::size_t i = 0; i < log.entradas.size(); ++i) {
        const fork_proof::EntradaFirmada& e = log.entradas[i];
        while (siguiente_ancla < anclas.size() && anclas[siguiente_ancla].first <= i) {
            tope_fecha = std::max(tope_fecha.value_or(0), anclas[siguiente_ancla].second);
            ++siguiente_ancla;
        }

        if (e.seq != i) return rec::Err(rojo(V::SeqNoConsecutiva, i));
        if (e.prev != previo) return rec::Err(rojo(V::CadenaRota, i));
        const Hash32& digest = previsto.digest[i];
        const bool firma_ok = previsto.llave[i] == llave_vigente
                                  ? previsto.firma_cadena[i] != 0
                                  : verificar_hash(llave_vigente, digest, e.firma);
        if (!firma_ok) {
            for (const auto& vieja : retiradas)
                if (verificar_hash(vieja, digest, e.firma))
                    return rec::Err(rojo(V::FirmaDeGestionSaliente, i));
            return rec::Err(rojo(V::FirmaCadenaInvalida, i));
        }
        auto& carga = previsto.carga[i];
        if (!carga) return rec::Err(rojo(V::CargaIlegible, i));

        if (auto* d = std::get_if<tipos::Delegacion>(&carga->valor)) {
            if (vigente && !gestion::umbral_alcanzado(d->canonico(), d->firmas,
                                                      std::span<const Llave32>(vigente->guardianes),
                                                      vigente->umbral))
                return rec::Err(rojo(V::DelegacionNoAutorizada, i));
            delegaciones.push_back({d->llave, std::move(d->serie), d->desde, d->hasta});
            ++res.delegaciones;
        } else if (auto* r = std::get_if<tipos::Revocacion>(&carga->valor)) {
            revocaciones.push_back({r->llave, std::move(r->serie), r->revocada_en});
            ++res.revocaciones;
        } else if (auto* a = std::get_if<tipos::ActoAsentado>(&carga->valor)) {
            const tipos::Acto& acto = a->acto;
            if (!previsto.firma_funcionario[i])
                return rec::Err(rojo(V::FirmaFuncionarioInvalida, i));
            bool alguna = false, cubre = false;
            for (const auto& d : delegaciones) {
                if (d.llave != a->autor || d.serie != acto.serie) continue;
                alguna = true;
                if (d.desde <= acto.fecha && acto.fecha <= d.hasta) cubre = true;
            }
            if (!alguna) return rec::Err(rojo(V::ActoSinDelegacion, i));
            if (!cubre) return rec::Err(rojo(V::DelegacionVencida, i));
            std::optional<std::uint64_t> revocada;
            for (const auto& r : revocaciones)
                if (r.llave == a->autor && r.serie == acto.serie && r.revocada_en <= acto.fecha)
                    revocada = std::min(revocada.value_or(r.revocada_en), r.revocada_en);
            if (revocada) {
                RojoRegistro f = rojo(V::DelegacionRevocada, i);
                f.revocada_en = *revocada;
                return rec::Err(f);
            }
            if (!acto.retroactivo && tope_fecha && acto.fecha < *tope_fecha) {
                RojoRegistro f = rojo(V::Antedatacion, i);
                f.timestamp = acto.fecha;
                f.tope = *tope_fecha;
                return rec::Err(f);
            }
            ++res.actos;
            auto it = std::find_if(res.actos_por_serie.begin(), res.actos_por_serie.end(),
                                   [&](const auto& p) { return p.first == acto.serie; });
            if (it == res.actos_por_serie.end())
                res.actos_por_serie.emplace_back(acto.serie, 1);
            else
                ++it->second;
        } else {
            const Traspaso& t = std::get<Traspaso>(carga->valor);
            const Gestion& g = t.gestion;
            if (!g.valida()) return rec::Err(rojo(V::GestionInvalida, i));
            const std::uint64_t epoca_esperada = vigente ? vigente->epoca + 1 : 0;
            if (g.epoca != epoca_esperada) return rec::Err(rojo(V::EpocaFueraDeOrden, i));
            const auto& quienes = vigente ? vigente->guardianes : g.guardianes;
            const std::uint32_t umbral = vigente ? vigente->umbral : g.umbral;
            if (!t.autorizado_por(std::span<const Llave32>(quienes), umbral))
                return rec::Err(rojo(V::TraspasoNoAutorizado, i));
            vigente = GestionVigente{g.guardianes, g.umbral, g.epoca};
            if (g.llave_cadena && *g.llave_cadena != llave_vigente) {
                retiradas.push_back(llave_vigente);
                llave_vigente = *g.llave_cadena;
            }
        }
        previo = digest;
    }

    res.entradas = log.entradas.size();
    res.llave_vigente = llave_vigente;
    if (vigente) {
        res.epoca = vigente->epoca;
        res.guardianes = vigente->guardianes.size();
    }
    return res;
}

const char* texto(MotivoRojo m) {
    switch (m) {
        case MotivoRojo::AutoridadAjena:
            return "la cabeza no está firmada por la autoridad esperada — recibo de otro emisor o "
                   "falsificado";
        case MotivoRojo::PruebaRota:
            return "la prueba de inclusión no reconstruye la raíz: el acto no está en esta cabeza";
        case MotivoRojo::FueraDeAltura:
            return "el número de acto cae fuera de lo que la cabeza cubre";
        case MotivoRojo::SinTestigo:
            return "ningún testigo independiente conoce esta cabeza — probablemente inventada";
        case MotivoRojo::Bifurcacion:
            return "un testigo tiene OTRA raíz a esa altura: BIFURCACIÓN imputable a la autoridad";
    }
    return "";
}

VeredictoConstancia verificar_constancia(const tipos::Constancia& constancia,
                                         const Llave32& autoridad_esperada,
                                         std::span<const tipos::Cabeza> testigos) {
    const tipos::Cabeza& cabeza = constancia.cabeza;
    if (cabeza.autoridad != autoridad_esperada ||
        !verificar_hash(autoridad_esperada, cabeza.canonico(), cabeza.firma))
        return VeredictoConstancia::Rojo(MotivoRojo::AutoridadAjena);
    if (constancia.seq >= cabeza.altura)
        return VeredictoConstancia::Rojo(MotivoRojo::FueraDeAltura);
    if (merkle::recomputar_raiz(constancia.hash, constancia.prueba) != cabeza.raiz)
        return VeredictoConstancia::Rojo(MotivoRojo::PruebaRota);
    bool otra_raiz = false;
    for (const auto& t : testigos) {
        if (t.serie != cabeza.serie || t.altura != cabeza.altura) continue;
        if (t.raiz == cabeza.raiz)
            return VeredictoConstancia::Verde(constancia.seq, cabeza.fecha, cabeza.altura);
        otra_raiz = true;
    }
    return VeredictoConstancia::Rojo(otra_raiz ? MotivoRojo::Bifurcacion : MotivoRojo::SinTestigo);
}

namespace {

void bytes_debug(std::string& s, const Hash32& h) {
    s += '[';
    for (std::size_t i = 0; i < h.size(); ++i) {
        if (i) s += ", ";
        s += std::to_string(h[i]);
    }
    s += ']';
}

}  // namespace

std::string texto_debug(const ForkEnAncla& f) {
    std::string s = "ForkEnAncla { serie: ";
    s += citar(f.serie);
    s += ", altura: " + std::to_string(f.altura) + ", raiz_previa: ";
    bytes_debug(s, f.raiz_previa);
    s += ", raiz_nueva: ";
    bytes_debug(s, f.raiz_nueva);
    return s + " }";
}

std::optional<ForkEnAncla> Testigo::observar(tipos::Cabeza cabeza) {
    for (const auto& c : cabezas)
        if (c.serie == cabeza.serie && c.altura == cabeza.altura && c.raiz != cabeza.raiz)
            return ForkEnAncla{cabeza.serie, cabeza.altura, c.raiz, cabeza.raiz};
    for (const auto& c : cabezas)
        if (c == cabeza) return std::nullopt;
    cabezas.push_back(std::move(cabeza));
    return std::nullopt;
}

}  // namespace dastrel_core::verify
