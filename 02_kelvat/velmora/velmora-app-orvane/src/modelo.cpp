/*
 * Builds the window's Modelo from one store directory and keeps its status-line and alias state.
 * `cargar_de` reads in a fixed order: seed aliases, constitution, roll, current assembly with its
 * proposals, votes and minutes, and the book last. The book comes last because whether the minutes
 * are entered depends on the minutes' seal, which only the assembly step computes. Along the way
 * an `Avisos` keeps the first failure of a file that is present, and that text becomes `estado`.
 * The same file formats dates and durations and reads, encodes and writes the witness heads that
 * both loading and the book actions use.
 */
#include "velmora_app_orvane/modelo.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "dastrel_core/lotes.hpp"
#include "dastrel_core/verify.hpp"
#include "dastrel_mesa/qr.hpp"
#include "keloma_vastry/constitucion.hpp"
#include "modelo_interno.hpp"
#include "platform_record/hex.hpp"
#include "platform_record/record.hpp"
#include "velmora_core/acta.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"
#include "velmora_store/escritura.hpp"

namespace velmora_app_orvane::modelo {

namespace fs = std::filesystem;
using dastrel_core::tipos::Cabeza;
using keloma_core::identity::IdentityId;

namespace {

// Short hex form, used for the constitution's seal and for a convener missing from the roll.
std::string corto(std::span<const std::uint8_t> bytes) {
    return platform::record::hex_short(bytes, 12);
}

// The head that gives receipts: the tallest, the last of equal heights. Every entry below its
// height is covered by it, and no other head covers an entry it does not.
const Cabeza* cabeza_de_recibos(const std::vector<Cabeza>& cabezas) {
    // Because of `>=`, the last head of equal height wins. For heights 3, 5, 5 the third head is
    // chosen. A best height of 0, or an empty list, gives null and so no receipts.
    const Cabeza* mejor = nullptr;
    for (const auto& c : cabezas)
        if (!mejor || c.altura >= mejor->altura) mejor = &c;
    return mejor && mejor->altura > 0 ? mejor : nullptr;
}

// What loading met that is there but cannot be used: the first such text is the status line,
// so that a broken or hostile file is named instead of silently hidden. Missing files are the
// normal state of a young community and say nothing.
struct Avisos {
    const velmora_store::Almacen& almacen;
    std::string primero;

    // Only the first note is kept; later ones are dropped, so the status line names the earliest
    // problem met in load order.
    void anotar(std::string texto) {
        if (primero.empty()) primero = std::move(texto);
    }
    // The failure of reading `relativa`, named, unless the file is simply not there; empty
    // when it is not there.
    std::string si_esta(const fs::path& relativa, const std::string& error) {
        // An absent file gives an empty text and no note, so callers can store the result straight
        // into their `fallo_*` field.
        if (platform::archivo::ausente(almacen.base, relativa)) return {};
        std::string texto = con_ruta(relativa, error);
        anotar(texto);
        return texto;
    }
    // A read that failed names its file; a file that was read but does not decode is named
    // here, with what is wrong with it.
    std::string con_ruta(const fs::path& relativa, const std::string& error) const {
        const fs::path ruta = almacen.base / relativa;
        // When the reader's error already contains the full path, it is returned unchanged so the
        // path is not named twice.
        if (error.find(ruta.string()) != std::string::npos) return error;
        std::error_code ec;
        // A size read without error and equal to 0 is reported as empty. Any other case, including
        // a failed size read, is reported as undecodable. For example, a zero-byte roll gives
        // "<error>: <base>/padron.pad está vacío".
        const auto tam = fs::file_size(ruta, ec);
        return error + ": " + ruta.string() +
               (!ec && tam == 0 ? " está vacío" : " no se puede decodificar");
    }
};

// Receipts per batch handed to a core: small, since each costs microseconds and a book of a
// few dozen entries is worth spreading too.
constexpr std::size_t LOTE_RECIBOS = 8;

// An unreadable book leaves `hay_libro` false and names the file only when it exists. The rows and
// receipts are filled only when the audit passes; a red book gets just its verdict text.
void cargar_libro(const velmora_store::Almacen& almacen, Modelo& m,
                  const std::optional<Hash32>& sello_acta, Avisos& avisos) {
    auto libro = almacen.libro();
    if (!libro) {
        m.fallo_libro = avisos.si_esta("libro.estado", libro.error());
        return;
    }
    m.hay_libro = true;
    m.entradas_libro = libro->longitud();
    // `cabezas` fills `fallo_testigo` only for a witness file that is present but unreadable or
    // undecodable, so a missing witness adds no note.
    const auto testigo = detalle::testigo_de(cabezas(almacen, &m.fallo_testigo));
    if (!m.fallo_testigo.empty()) avisos.anotar(m.fallo_testigo);
    m.hay_testigos = !testigo.cabezas.empty();

    // Every payload is decoded once, for the rows and for the minutes' check alike.
    const std::vector<detalle::ActoVisto> actos = detalle::actos_del_libro(*libro);

    // The audit checks the whole log against the known heads. Its error text becomes
    // `veredicto_libro`, and in that case `actas` stays empty.
    auto resumen = dastrel_core::verify::verificar_registro(libro->log(), velmora_libro::SERIE,
                                                            testigo.cabezas);
    if (!resumen) {
        m.veredicto_libro = dastrel_core::verify::texto_debug(resumen.error());
    } else {
        m.libro_verde = true;
        m.actas_asentadas = resumen->actos;
        std::optional<detalle::Recibos> recibos;
        // Receipts are built only when some known head has height above 0.
        if (const Cabeza* c = cabeza_de_recibos(testigo.cabezas)) recibos.emplace(*libro, *c);
        m.actas.reserve(actos.size());
        for (const auto& a : actos) m.actas.push_back(FilaActa{a.tipo, std::nullopt, a.pos});
        // Each receipt is a proof and an encoding of its own, so they are made on every core,
        // as the audit's checks are.
        if (recibos)
            dastrel_core::en_lotes(m.actas.size(), LOTE_RECIBOS, 0, [&](std::size_t i) {
                FilaActa& fila = m.actas[i];
                if (auto constancia = recibos->de(fila.seq))
                    if (auto token = dastrel_mesa::qr::constancia_token(*constancia))
                        fila.token = std::move(*token);
            });
        // After each load the newest entry is the selected one.
        if (!m.actas.empty()) m.seleccion = m.actas.back().seq;
    }

    // This is computed from the decoded acts even when the audit failed, so a red book can still
    // report the minutes as entered.
    if (sello_acta) m.acta_asentada = detalle::asentada(actos, *sello_acta);
}

}  // namespace

// The checks run in order: informational point, then no proposal yet, then a secret point with no
// opened ballot. In the last case the unopened count is shown; for example, 0/0/0 with
// `no_cuentan` 3 gives "3 sobres cerrados". The sum is taken in 64 bits so the three 32-bit counts
// cannot wrap.
std::string FilaPunto::estado_dicho() const {
    if (!decide) return "informa, no se vota";
    if (!con_propuesta) return "sin propuesta todavía";
    if (secreta && std::uint64_t{a_favor} + en_contra + abstenciones == 0)
        return std::to_string(no_cuentan) + " sobres cerrados";
    return std::to_string(a_favor) + " a favor · " + std::to_string(en_contra) + " en contra · " +
           std::to_string(abstenciones) + " abstenciones";
}

Modelo Modelo::vacio(std::string estado) {
    Modelo m;
    m.estado = std::move(estado);
    m.pestana = PESTANA_REUNION;
    return m;
}

// False when no alias is chosen, or when the chosen alias names no row in the roll.
bool Modelo::yo_presente() const {
    if (!alias_elegido) return false;
    return std::any_of(miembros.begin(), miembros.end(), [&](const FilaMiembro& f) {
        return f.nombre == *alias_elegido && f.presente;
    });
}

// `ya_vote` is recomputed from each point's `votaron` before `nombre` is moved into
// `alias_elegido`. That order matters, because the moved-from string must not be searched.
void Modelo::elegir_alias(std::string nombre) {
    for (auto& p : puntos)
        p.ya_vote = std::find(p.votaron.begin(), p.votaron.end(), nombre) != p.votaron.end();
    alias_elegido = std::move(nombre);
}

// The load's text is saved only on the first error. With two errors in a row, the second replaces
// the first on screen while `estado_de_carga` still holds the load's text for `quitar_error`.
void Modelo::mostrar_error(std::string texto) {
    if (!estado_es_error) estado_de_carga = std::move(estado);
    estado = std::move(texto);
    estado_es_error = true;
}

// Does nothing when no error is shown, so a reload's fresh status is not replaced by an old saved
// one.
void Modelo::quitar_error() {
    if (!estado_es_error) return;
    estado = std::move(estado_de_carga);
    estado_de_carga.clear();
    estado_es_error = false;
}

// False without a chosen alias. `firmo` is only ever set by loading when the stored minutes verify
// that member's signature.
bool Modelo::yo_firme_acta() const {
    if (!alias_elegido) return false;
    return std::any_of(miembros.begin(), miembros.end(),
                       [&](const FilaMiembro& f) { return f.nombre == *alias_elegido && f.firmo; });
}

// Shifting by 719468 days counts from March 1 of year 0, which puts the leap day at the end of
// each year. Month index `mp` 0 is March. Worked case: 0 s gives dias 719468, era 4, doe 135080,
// yoe 369, doy 306, mp 10, so 1970-01-01.
std::string fecha(std::uint64_t segundos) {
    // Days to a civil date in the proleptic Gregorian calendar, eras of 400 years.
    const std::uint64_t dias = segundos / 86400 + 719468;
    const std::uint64_t era = dias / 146097;
    const std::uint64_t doe = dias - era * 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t dia = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t mes = mp < 10 ? mp + 3 : mp - 9;
    const std::uint64_t anio = yoe + era * 400 + (mes <= 2 ? 1 : 0);
    const std::uint64_t hora = (segundos % 86400) / 3600;
    const std::uint64_t minuto = (segundos % 3600) / 60;
    // Even the largest year a 64-bit second count can reach uses well under 64 characters here.
    char buf[64];
    std::snprintf(buf, sizeof buf,
                  "%04" PRIu64 "-%02" PRIu64 "-%02" PRIu64 " %02" PRIu64 ":%02" PRIu64 " UTC", anio,
                  mes, dia, hora, minuto);
    return buf;
}

// From one day up, minutes are dropped: 183600 s gives "2 días 3 h". Under a day but at least an
// hour, only hours are shown: 5400 s gives "1 h". Below an hour, minutes round down, so 59 s gives
// "0 min".
std::string duracion(std::uint64_t s) {
    if (s >= 86400)
        return std::to_string(s / 86400) + " días " + std::to_string((s % 86400) / 3600) + " h";
    if (s % 86400 >= 3600) return std::to_string((s % 86400) / 3600) + " h";
    return std::to_string(s / 60) + " min";
}

// A missing witness is silent. A read error says "testigo ilegible" and a decode error says
// "testigo corrupto" with the path. Both return no heads, and `fallo` may be null when the caller
// needs no reason.
std::vector<Cabeza> cabezas(const velmora_store::Almacen& almacen, std::string* fallo) {
    auto bytes = velmora_store::leer(almacen.base, ARCHIVO_TESTIGO, MAX_TESTIGO);
    if (!bytes) {
        if (fallo && bytes.error().tipo != velmora_store::FalloLectura::Tipo::NoExiste)
            *fallo = "testigo ilegible: " + bytes.error().texto;
        return {};
    }
    auto lista = dastrel_core::tipos::deserializar_cabezas(*bytes);
    if (!lista) {
        if (fallo) *fallo = "testigo corrupto: " + almacen.ruta(ARCHIVO_TESTIGO).string();
        return {};
    }
    return std::move(*lista);
}

namespace detalle {

// Serializes the heads and checks the result fits `MAX_TESTIGO` without writing anything.
// `asentar` relies on this to refuse before its first write.
Resultado<std::vector<std::uint8_t>> codificar_testigo(const velmora_store::Almacen& almacen,
                                                       std::span<const Cabeza> cabezas) {
    auto bytes = dastrel_core::tipos::serializar_cabezas(cabezas);
    PR_CHECK(
        velmora_store::exigir_que_quepa(almacen.base, ARCHIVO_TESTIGO, bytes.size(), MAX_TESTIGO));
    return bytes;
}

// Atomic write capped at the same maximum that `codificar_testigo` checked.
Resultado<void> guardar_testigo(const velmora_store::Almacen& almacen,
                                std::span<const std::uint8_t> bytes) {
    velmora_store::Escritura como;
    como.maximo = MAX_TESTIGO;
    return velmora_store::escribir_atomico(almacen.base, ARCHIVO_TESTIGO, bytes, como);
}

}  // namespace detalle

Modelo cargar_de(const velmora_store::Almacen& almacen, std::uint8_t pestana,
                 std::optional<std::string> alias) {
    Modelo m = Modelo::vacio("");
    Avisos avisos{almacen, {}};

    // Every seed file is read once: the alias list, the members' keys and the own identity.
    std::vector<std::string> semillas_fallidas;
    // Seeds that fail to read become notes, and the aliases that did read are still used.
    const auto pares = almacen.alias(&semillas_fallidas);
    for (auto& f : semillas_fallidas) avisos.anotar(std::move(f));
    // Aliases starting with '_' are kept off the chooser, but they stay in `pares`. They therefore
    // still count for `con_clave` and appear in each point's `votaron`.
    for (const auto& [nombre, id] : pares)
        if (nombre.empty() || nombre.front() != '_') m.alias.push_back(nombre);
    // An alias passed in is kept even if it is not in the list. Otherwise the first listed alias
    // is chosen, and with no aliases none is chosen.
    if (alias)
        m.alias_elegido = std::move(alias);
    else if (!m.alias.empty())
        m.alias_elegido = m.alias.front();
    m.pestana = pestana;

    auto acta_constitucional = almacen.constitucion();
    // Without a constitution nothing else is read, and `estado` is set directly rather than
    // through `avisos`. There are three cases: the store directory is missing, the constitution
    // file is absent (the book or a pointer that are present are named, not called missing), or
    // the file is present but unreadable.
    if (!acta_constitucional) {
        std::error_code ec;
        if (fs::status(almacen.base, ec).type() == fs::file_type::not_found) {
            m.fallo_constitucion = "no existe el directorio del vastry " + almacen.base.string() +
                                   " (se lee de VELMORA_HOME, o de ~/.velmora)";
            m.estado = m.fallo_constitucion;
        } else if (platform::archivo::ausente(almacen.base, "constitucion.acta")) {
            m.estado = SIN_VASTRY;
            // Nothing else is read without a constitution; a book that is there is not
            // said to be missing.
            if (!platform::archivo::ausente(almacen.base, "libro.estado"))
                m.fallo_libro = "hay un libro en " + almacen.ruta("libro.estado").string() +
                                ", pero sin la constitución del vastry no se lee";
            if (!platform::archivo::ausente(almacen.base, "actual"))
                m.fallo_asamblea = "hay una asamblea en curso en " +
                                   almacen.ruta("actual").string() +
                                   ", pero sin la constitución del vastry no se lee";
        } else {
            m.fallo_constitucion =
                avisos.con_ruta("constitucion.acta", acta_constitucional.error());
            m.estado = m.fallo_constitucion;
        }
        return m;
    }
    const keloma_vastry::Constitucion& constitucion = acta_constitucional->constitucion;
    auto padron = almacen.padron();
    // A roll that cannot be read leaves `miembros` empty, so presence, signatures and the
    // convener's name fall back accordingly.
    if (!padron) m.fallo_padron = avisos.si_esta("padron.pad", padron.error());
    m.hay_constitucion = true;
    m.umbral = constitucion.umbral_firma;
    m.umbral_enmienda = constitucion.umbral_enmienda;
    m.sello_constitucion = corto(constitucion.sello());
    // The constitution is shown even when it does not verify; only this flag records the failure.
    m.constitucion_valida = acta_constitucional->verificar().has_value();
    if (padron) {
        m.miembros.reserve(padron->size());
        for (const auto& identidad : *padron) {
            FilaMiembro fila;
            fila.nombre = identidad.label;
            fila.id = identidad.id();
            // A member has a key on this machine when some seed pair yields its identity,
            // including a '_' alias.
            fila.con_clave = std::any_of(pares.begin(), pares.end(),
                                         [&](const auto& p) { return p.second == fila.id; });
            m.miembros.push_back(std::move(fila));
        }
    }

    // Stays empty unless the minutes are read, and `cargar_libro` then skips the entered check.
    std::optional<Hash32> sello_acta;
    auto actual = almacen.actual();
    if (!actual) m.fallo_asamblea = avisos.si_esta("actual", actual.error());
    auto asamblea = actual
                        ? almacen.asamblea(*actual)
                        : Resultado<velmora_core::Asamblea>(platform::record::Err(actual.error()));
    if (actual && !asamblea) {
        const fs::path relativa = fs::path("asambleas") / velmora_store::hex(*actual);
        m.fallo_asamblea = avisos.si_esta(relativa, asamblea.error());
        // A pointer to an assembly that is not there is no absence of an assembly.
        if (m.fallo_asamblea.empty()) {
            m.fallo_asamblea = "el puntero «actual» nombra una asamblea que no está: " +
                               (almacen.base / relativa).string();
            avisos.anotar(m.fallo_asamblea);
        }
    }
    if (asamblea) {
        const auto& conv = asamblea->convocatoria.convocatoria;
        m.hay_asamblea = true;
        m.lugar = conv.lugar;
        m.fecha_reunion = fecha(conv.se_reune_en);
        // A meeting set at or before its convocation shows 0 notice instead of wrapping the
        // unsigned difference.
        m.antelacion_s =
            conv.se_reune_en > conv.convocada_en ? conv.se_reune_en - conv.convocada_en : 0;
        m.antelacion = duracion(m.antelacion_s);
        m.quorum = conv.quorum;
        auto convocante =
            std::find_if(m.miembros.begin(), m.miembros.end(),
                         [&](const FilaMiembro& f) { return f.id == conv.convocante; });
        // The convener's alias from the roll, or the short hex of its id when it is not a member.
        m.convocante =
            convocante != m.miembros.end() ? convocante->nombre : corto(conv.convocante.bytes);
        const auto presentes = asamblea->asistentes(constitucion);
        m.presentes = presentes.size();
        for (auto& f : m.miembros)
            f.presente = std::find(presentes.begin(), presentes.end(), f.id) != presentes.end();

        // The own identity comes from the seed already read when the alias has one.
        std::optional<IdentityId> yo;
        // The seed pair already read is used when the alias has one. Only otherwise is a keypair
        // read for the alias, and a failure leaves `yo` empty.
        if (m.alias_elegido) {
            auto p = std::find_if(pares.begin(), pares.end(),
                                  [&](const auto& x) { return x.first == *m.alias_elegido; });
            if (p != pares.end()) {
                yo = p->second;
            } else if (auto kp = almacen.keypair(*m.alias_elegido)) {
                yo = kp->identity_id();
            }
        }

        const auto& delibs = asamblea->deliberaciones;
        m.puntos.reserve(conv.orden.size());
        for (const auto& punto : conv.orden) {
            FilaPunto fila;
            fila.clave = punto.clave;
            fila.titulo = punto.titulo;
            fila.decide = punto.decide;
            auto d = std::find_if(delibs.begin(), delibs.end(),
                                  [&](const auto& x) { return x.clave == punto.clave; });
            // A point with no deliberation has no proposal, no counts and an empty `votaron`.
            if (d != delibs.end()) {
                fila.con_propuesta = true;
                const fs::path relativa = fs::path("cas") / velmora_store::hex(d->propuesta);
                // The body is shown only when it is valid UTF-8. An unreadable body gets a reason
                // only when the file is present.
                if (auto cuerpo = almacen.cas_leer(d->propuesta)) {
                    std::string texto(cuerpo->begin(), cuerpo->end());
                    if (platform::record::is_utf8(texto)) {
                        fila.propuesta = std::move(texto);
                    } else {
                        fila.fallo_propuesta = "la propuesta " +
                                               (almacen.base / relativa).string() +
                                               " no es texto UTF-8";
                        avisos.anotar(fila.fallo_propuesta);
                    }
                } else {
                    fila.fallo_propuesta = avisos.si_esta(relativa, cuerpo.error());
                }
                fila.secreta = d->votacion.es_secreta();
                // For an open vote it checks ballots; otherwise it checks sealed commitments. A
                // vote of neither kind counts as not voted.
                const auto voto = [&](const IdentityId& id) {
                    if (const auto* a = d->votacion.abierta())
                        return std::any_of(a->sufragios.begin(), a->sufragios.end(),
                                           [&](const auto& s) { return s.votante == id; });
                    const auto* s = d->votacion.secreta();
                    return s && std::any_of(s->compromisos.begin(), s->compromisos.end(),
                                            [&](const auto& c) { return c.votante == id; });
                };
                for (const auto& [nombre, id] : pares)
                    if (voto(id)) fila.votaron.push_back(nombre);
                if (yo) fila.ya_vote = voto(*yo);
                const auto indice = static_cast<std::size_t>(d - delibs.begin());
                // When the tally fails, all four counts stay at zero.
                if (auto e = asamblea->escrutar(indice, constitucion)) {
                    fila.a_favor = e->a_favor;
                    fila.en_contra = e->en_contra;
                    fila.abstenciones = e->abstenciones;
                    fila.no_cuentan = e->sin_contar;
                }
            }
            m.puntos.push_back(std::move(fila));
        }

        // The minutes are stored under the convocation's seal, so they are read by the assembly's
        // id.
        const Hash32 id = conv.sello();
        auto acta = almacen.acta(id);
        if (!acta)
            m.fallo_acta = avisos.si_esta(fs::path("actas") / velmora_store::hex(id), acta.error());
        if (acta) {
            m.hay_acta = true;
            const Hash32 sello = acta->cuerpo.sello();
            sello_acta = sello;
            m.firmantes_validos = acta->firmantes_validos(constitucion);
            m.acta_valida = acta->verificar(constitucion, {}).has_value();
            for (auto& f : m.miembros) {
                // A threshold of 1 over just this member's id tells whether that one member's
                // signature on the seal verifies.
                const IdentityId uno[] = {f.id};
                f.firmo = acta->firmas.verify_threshold_in(sello, 1, uno).has_value();
            }
            m.resultados.reserve(acta->cuerpo.resultados.size());
            for (const auto& r : acta->cuerpo.resultados) {
                // A result whose key is not in the convocation's order gets an empty title.
                const auto* punto = conv.punto(r.clave);
                m.resultados.push_back({r.clave, punto ? punto->titulo : std::string(), r.a_favor,
                                        r.en_contra, r.abstenciones, r.aprobada});
            }
        }
    }

    // The book is loaded last so that it can use `sello_acta`. `estado` then becomes the first
    // note, or empty when everything present was read.
    cargar_libro(almacen, m, sello_acta, avisos);
    m.estado = std::move(avisos.primero);
    return m;
}

// The store is opened on the default directory when none is given. `dir` keeps `nullopt` in that
// case, so later actions resolve the default again.
Modelo cargar_en(Directorio dir, std::uint8_t pestana, std::optional<std::string> alias) {
    velmora_store::Almacen almacen{dir ? *dir : velmora_store::dir_por_defecto()};
    Modelo m = cargar_de(almacen, pestana, std::move(alias));
    m.dir = std::move(dir);
    return m;
}

Modelo cargar(std::uint8_t pestana, std::optional<std::string> alias) {
    return cargar_en(std::nullopt, pestana, std::move(alias));
}

}  // namespace velmora_app_orvane::modelo
