// The member's actions against the store. Each one holds the store's lock for its whole
// read-modify-write: two actions at once (two quick clicks, two windows, the window and the
// community's tool) would otherwise both read the same assembly and the second write would
// drop the first one's signature or ballot. Loading takes no lock: every store write is an
// atomic rename, so a reader always sees a whole file.
#include <algorithm>
#include <chrono>
#include <span>

#include "dastrel_core/verify.hpp"
#include "dastrel_keloma/puente.hpp"
#include "modelo_interno.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_core/acta.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"
#include "velmora_store/escritura.hpp"

namespace velmora_app_orvane::modelo {

namespace fs = std::filesystem;
using platform::record::Err;
using platform::record::Ok;
using velmora_core::voto::Sentido;

namespace {

velmora_store::Almacen almacen_de(const Directorio& dir) {
    return velmora_store::Almacen{dir ? *dir : velmora_store::dir_por_defecto()};
}

// The current assembly with its id (steps every action but the book ones opens with).
struct Actual {
    Hash32 id{};
    velmora_core::Asamblea asamblea;
};

Resultado<Actual> leer_actual(const velmora_store::Almacen& almacen) {
    auto id = almacen.actual();
    if (!id) return Err(id.error());
    auto asamblea = almacen.asamblea(*id);
    if (!asamblea) return Err(asamblea.error());
    return Actual{*id, std::move(*asamblea)};
}

// What stands where the minutes of the assembly `id` go: nothing, minutes, or something that
// cannot be read (with why).
struct LugarDelActa {
    std::optional<velmora_core::acta::ActaAsamblea> acta;
    std::string fallo;
};

LugarDelActa lugar_del_acta(const velmora_store::Almacen& almacen, const Hash32& id) {
    if (!almacen.hay_acta(id)) return {};
    auto acta = almacen.acta(id);
    if (!acta) return {std::nullopt, acta.error()};
    return {std::move(*acta), {}};
}

// "{ACTA_ILEGIBLE} ({why}): {consecuencia}".
std::string ilegible(const std::string& fallo, std::string_view consecuencia) {
    return std::string(ACTA_ILEGIBLE) + " (" + fallo + "): " + std::string(consecuencia);
}

// Once the minutes exist the tally is fixed in them: a later presence or ballot would show on
// the meeting tab and never count.
Resultado<void> exigir_abierta(const velmora_store::Almacen& almacen, const Hash32& id,
                               std::string_view que) {
    const auto lugar = lugar_del_acta(almacen, id);
    if (lugar.acta) return Err(std::string(ASAMBLEA_CERRADA) + ": " + std::string(que));
    if (!lugar.fallo.empty()) return Err(ilegible(lugar.fallo, que));
    return Ok{};
}

// Closing again writes fresh, unsigned minutes over the stored ones: only while that loses
// nothing, that is over minutes that are read, carry no signature and are not in the book.
Resultado<void> exigir_acta_reemplazable(const velmora_store::Almacen& almacen, const Hash32& id) {
    const auto lugar = lugar_del_acta(almacen, id);
    if (!lugar.fallo.empty()) return Err(ilegible(lugar.fallo, "cerrar de nuevo lo reemplazaría"));
    if (!lugar.acta) return Ok{};
    const std::string cerrada = std::string(ASAMBLEA_CERRADA) + ": ";
    if (!lugar.acta->firmas.sigs.empty())
        return Err(cerrada + "el acta lleva firmas, y cerrar de nuevo las borraría");
    if (!almacen.hay_libro()) return Ok{};
    auto libro = almacen.libro();
    if (!libro)
        return Err(cerrada + "no se sabe si ya está en el libro, que no se puede leer (" +
                   libro.error() + ")");
    if (detalle::asentada(detalle::actos_del_libro(*libro), lugar.acta->cuerpo.sello()))
        return Err(cerrada + "el acta ya está en el libro, y cerrar de nuevo la reemplazaría");
    return Ok{};
}

// The minutes of the assembly `id` for signing or entering them: the Part's own text when
// there are none, and what stands there when it cannot be read, since closing, where the
// missing-minutes text sends the member, is refused over it too.
Resultado<velmora_core::acta::ActaAsamblea> acta_existente(const velmora_store::Almacen& almacen,
                                                           const Hash32& id,
                                                           std::string_view sin_acta,
                                                           std::string_view que) {
    auto lugar = lugar_del_acta(almacen, id);
    if (!lugar.fallo.empty()) return Err(ilegible(lugar.fallo, que));
    if (!lugar.acta) return Err(std::string(sin_acta));
    return std::move(*lugar.acta);
}

velmora_core::Deliberacion* deliberacion(velmora_core::Asamblea& a, std::string_view clave) {
    auto it = std::find_if(a.deliberaciones.begin(), a.deliberaciones.end(),
                           [&](const velmora_core::Deliberacion& d) { return d.clave == clave; });
    return it == a.deliberaciones.end() ? nullptr : &*it;
}

// Both parts of an envelope's name must be plain names, so that it stays inside "secretos".
Resultado<void> exigir_nombre_de_sobre(std::string_view clave, std::string_view alias) {
    if (auto r = velmora_store::exigir_nombre_llano("la clave del punto", clave); !r) return r;
    return velmora_store::exigir_alias(alias);
}

// The opening an envelope's 33 bytes make for `votante`: the salt, then the choice plus one
// (any byte but 1 and 2 reads as an abstention).
velmora_core::voto::Apertura apertura_de(std::span<const std::uint8_t> sobre,
                                         const keloma_core::identity::IdentityId& votante) {
    velmora_core::voto::Apertura a;
    a.votante = votante;
    a.sentido = sobre[32] == 1   ? Sentido::AFavor
                : sobre[32] == 2 ? Sentido::EnContra
                                 : Sentido::Abstencion;
    std::copy(sobre.begin(), sobre.begin() + 32, a.sal.begin());
    return a;
}

// The point whose stored commitment the envelope opens, if any.
const velmora_core::Deliberacion* punto_que_abre(const velmora_core::Asamblea& asamblea,
                                                 std::span<const std::uint8_t> sobre) {
    for (const auto& d : asamblea.deliberaciones) {
        const auto* secreta = d.votacion.secreta();
        if (!secreta) continue;
        for (const auto& c : secreta->compromisos) {
            auto a = apertura_de(sobre, c.votante);
            const bool abre = a.abre(d.propuesta, c.compromiso);
            platform::crypto::wipe(a.sal.data(), a.sal.size());
            if (abre) return &d;
        }
    }
    return nullptr;
}

// An envelope's name joins the point's key and the alias with hyphens, so two (point, member)
// pairs can name one file: point "2" with "x-ana" and point "2-x" with "ana". A sealed vote
// whose envelope is replaced can never be opened, so a vote is refused when its envelope would
// take the name of another pair that voted here, or of a file that opens a stored commitment,
// whoever cast it. A file that opens nothing is left by a vote cut short, and is replaced.
Resultado<void> exigir_sobre_propio(const velmora_store::Almacen& almacen, const Hash32& id,
                                    const velmora_core::Asamblea& asamblea, std::string_view clave,
                                    std::string_view alias) {
    const std::string nombre = nombre_sobre(id, clave, alias);
    const std::string no = "«" + std::string(alias) + "» no puede votar en secreto en el punto «" +
                           std::string(clave) + "» desde este equipo: su sobre se llamaría «" +
                           nombre + "», ";
    // The seeds are read only when someone has voted in secret: the first vote needs none.
    const bool hay_votos = std::any_of(
        asamblea.deliberaciones.begin(), asamblea.deliberaciones.end(), [](const auto& d) {
            return d.votacion.secreta() && !d.votacion.secreta()->compromisos.empty();
        });
    const auto locales = hay_votos ? almacen.alias() : decltype(almacen.alias()){};
    for (const auto& d : asamblea.deliberaciones) {
        const auto* secreta = d.votacion.secreta();
        if (!secreta) continue;
        for (const auto& c : secreta->compromisos)
            for (const auto& [otro, su_id] : locales)
                if (su_id == c.votante && (d.clave != clave || otro != alias) &&
                    nombre_sobre(id, d.clave, otro) == nombre)
                    return Err(no + "como el de «" + otro + "» en el punto «" + d.clave +
                               "», y borraría su voto");
    }
    auto sobre = velmora_store::leer(almacen.base, fs::path(DIR_SOBRES) / nombre, TAM_SOBRE);
    if (!sobre || sobre->size() != TAM_SOBRE) return Ok{};
    const auto* d = punto_que_abre(asamblea, *sobre);
    platform::crypto::wipe(sobre->data(), sobre->size());
    if (d)
        return Err(no + "y ese archivo ya guarda un voto del punto «" + d->clave +
                   "» que borraría");
    return Ok{};
}

}  // namespace

std::uint64_t ahora() {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::string nombre_sobre(const Hash32& asamblea, std::string_view clave, std::string_view alias) {
    return platform::record::hex_short(asamblea, 12) + "-" + std::string(clave) + "-" +
           std::string(alias);
}

Resultado<void> guardar_sobre(const velmora_store::Almacen& almacen, const Hash32& asamblea,
                              std::string_view clave, std::string_view alias, std::uint8_t sentido,
                              const Hash32& sal) {
    PR_CHECK(exigir_nombre_de_sobre(clave, alias));
    // Any earlier file is replaced: `votar` never gets here while the assembly holds the
    // member's commitment, so an envelope found here opens nothing (a vote cut short between
    // its envelope and its assembly).
    const fs::path relativa = fs::path(DIR_SOBRES) / nombre_sobre(asamblea, clave, alias);
    std::array<std::uint8_t, 33> sobre{};
    std::copy(sal.begin(), sal.end(), sobre.begin());
    sobre[32] = static_cast<std::uint8_t>(sentido + 1);
    velmora_store::Escritura como;
    como.archivo = velmora_store::Acceso::Secreto;
    como.directorios = velmora_store::Acceso::Secreto;
    auto r = velmora_store::escribir_atomico(almacen.base, relativa, sobre, como);
    platform::crypto::wipe(sobre.data(), sobre.size());
    return r;
}

Resultado<void> asistir(Directorio dir, std::string_view alias) {
    const auto almacen = almacen_de(dir);
    const auto cerrojo = PR_TRY(almacen.bloquear());
    auto actual = PR_TRY(leer_actual(almacen));
    PR_CHECK(exigir_abierta(almacen, actual.id, "ya no se marca presencia"));
    auto par = PR_TRY(almacen.keypair(alias));
    actual.asamblea.asiste(par);
    return almacen.guardar_asamblea(actual.asamblea);
}

Resultado<void> votar(Directorio dir, std::string_view alias, std::string_view clave,
                      std::uint8_t sentido) {
    // Any other byte would be stored as a choice that no reader can decode.
    if (sentido > 2)
        return Err("el sentido " + std::to_string(sentido) +
                   " no existe (0 a favor, 1 en contra, 2 abstención)");
    const auto almacen = almacen_de(dir);
    const auto cerrojo = PR_TRY(almacen.bloquear());
    auto actual = PR_TRY(leer_actual(almacen));
    PR_CHECK(exigir_abierta(almacen, actual.id, "ya no se vota"));
    auto par = PR_TRY(almacen.keypair(alias));
    auto* d = deliberacion(actual.asamblea, clave);
    if (!d) return Err("el punto «" + std::string(clave) + "» no tiene propuesta todavía");
    // A second ballot would not count, and a second commitment would leave the first envelope
    // unopenable: one vote per member and point.
    const auto yo = par.identity_id();
    const bool ya_voto = d->votacion.abierta()
                             ? std::any_of(d->votacion.abierta()->sufragios.begin(),
                                           d->votacion.abierta()->sufragios.end(),
                                           [&](const auto& x) { return x.votante == yo; })
                             : std::any_of(d->votacion.secreta()->compromisos.begin(),
                                           d->votacion.secreta()->compromisos.end(),
                                           [&](const auto& x) { return x.votante == yo; });
    if (ya_voto)
        return Err("«" + std::string(alias) + "» ya votó en el punto «" + std::string(clave) +
                   "»: un voto por miembro");
    const auto s = static_cast<Sentido>(sentido);
    if (auto* abierta = d->votacion.abierta()) {
        abierta->sufragios.push_back(velmora_core::voto::Sufragio::emitir(par, d->propuesta, s));
    } else {
        PR_CHECK(exigir_sobre_propio(almacen, actual.id, actual.asamblea, clave, alias));
        Hash32 sal{};
        platform::crypto::random_bytes(sal);
        d->votacion.secreta()->compromisos.push_back(
            velmora_core::voto::Compromiso::depositar(par, d->propuesta, s, sal));
        // Without its envelope the commitment could never be opened: record neither.
        auto sobre = guardar_sobre(almacen, actual.id, clave, alias, sentido, sal);
        platform::crypto::wipe(sal.data(), sal.size());
        if (!sobre) return sobre;
        auto guardada = almacen.guardar_asamblea(actual.asamblea);
        if (!guardada)  // no commitment was stored: its envelope opens nothing
            (void)platform::archivo::borrar(
                almacen.base, fs::path(DIR_SOBRES) / nombre_sobre(actual.id, clave, alias));
        return guardada;
    }
    return almacen.guardar_asamblea(actual.asamblea);
}

Resultado<void> abrir_sobre(Directorio dir, std::string_view alias, std::string_view clave) {
    const auto almacen = almacen_de(dir);
    const auto cerrojo = PR_TRY(almacen.bloquear());
    auto actual = PR_TRY(leer_actual(almacen));
    PR_CHECK(exigir_abierta(almacen, actual.id, "ya no se abren sobres"));
    auto par = PR_TRY(almacen.keypair(alias));
    PR_CHECK(exigir_nombre_de_sobre(clave, alias));
    auto sobre = velmora_store::leer(
        almacen.base, fs::path(DIR_SOBRES) / nombre_sobre(actual.id, clave, alias), TAM_SOBRE);
    if (!sobre) {
        if (sobre.error().tipo == velmora_store::FalloLectura::Tipo::Grande)
            return Err(std::string("el sobre guardado está corrupto"));
        std::string t = "no tengo el sobre de «" + std::string(alias) + "» en este equipo";
        if (sobre.error().tipo != velmora_store::FalloLectura::Tipo::NoExiste)
            t += ": " + sobre.error().texto;
        return Err(t);
    }
    if (sobre->size() != TAM_SOBRE) {
        platform::crypto::wipe(sobre->data(), sobre->size());
        return Err(std::string("el sobre guardado está corrupto"));
    }
    const auto apertura = apertura_de(*sobre, par.identity_id());
    platform::crypto::wipe(sobre->data(), sobre->size());
    auto* d = deliberacion(actual.asamblea, clave);
    if (!d) return Err(std::string("ese punto no tiene propuesta"));
    auto* secreta = d->votacion.secreta();
    if (!secreta) return Err(std::string("ese punto se votó a mano alzada"));
    secreta->aperturas.push_back(apertura);
    return almacen.guardar_asamblea(actual.asamblea);
}

Resultado<void> cerrar(Directorio dir, std::uint64_t antelacion_minima) {
    const auto almacen = almacen_de(dir);
    const auto cerrojo = PR_TRY(almacen.bloquear());
    auto actual = PR_TRY(leer_actual(almacen));
    PR_CHECK(exigir_acta_reemplazable(almacen, actual.id));
    auto constitucion = PR_TRY(almacen.constitucion());
    auto padron = PR_TRY(almacen.padron());
    auto cuerpo =
        actual.asamblea.cerrar(constitucion.constitucion, padron,
                               velmora_core::Costumbre{std::nullopt, antelacion_minima}, ahora());
    if (!cuerpo) return Err(velmora_core::texto(cuerpo.error()));
    return almacen.guardar_acta(velmora_core::acta::ActaAsamblea::sellar(std::move(*cuerpo), {}));
}

Resultado<void> firmar(Directorio dir, std::string_view alias) {
    const auto almacen = almacen_de(dir);
    const auto cerrojo = PR_TRY(almacen.bloquear());
    auto id = PR_TRY(almacen.actual());
    auto acta = PR_TRY(acta_existente(almacen, id, "todavía no hay acta: cerrá la asamblea primero",
                                      "no se firma"));
    auto par = PR_TRY(almacen.keypair(alias));
    acta.firmar(par);
    return almacen.guardar_acta(acta);
}

Resultado<void> asentar(Directorio dir, std::string_view alias) {
    const auto almacen = almacen_de(dir);
    const auto cerrojo = PR_TRY(almacen.bloquear());
    auto id = PR_TRY(almacen.actual());
    auto acta = PR_TRY(acta_existente(almacen, id, "no hay acta cerrada", "no se asienta"));
    auto constitucion = PR_TRY(almacen.constitucion());
    auto semilla = PR_TRY(almacen.semilla(alias));
    auto par = dastrel_keloma::par_de_identidad(semilla);
    platform::crypto::wipe(semilla.data(), semilla.size());
    if (!par) return Err(par.error().texto());
    auto libro = PR_TRY(almacen.libro());

    const std::uint64_t fecha = ahora();
    auto seq = velmora_libro::asentar_acta(libro, *par, acta, constitucion.constitucion, {}, fecha);
    if (!seq) return Err(velmora_libro::texto(seq.error()));

    // The audit replays the entries in order, so a first fault before the new entry was there
    // already and one at the new entry is this entry's doing: only the latter is refused.
    std::vector<dastrel_core::tipos::Cabeza> vistas = cabezas(almacen);
    const auto testigo = detalle::testigo_de(vistas);
    auto auditoria = dastrel_core::verify::verificar_registro(libro.log(), velmora_libro::SERIE,
                                                              testigo.cabezas);
    if (!auditoria && auditoria.error().seq >= *seq)
        return Err("el libro no admite este asiento: " +
                   dastrel_core::verify::texto_debug(auditoria.error()));

    // The witness with the new head must still be one its reader takes: known before the
    // first write, so that its refusal writes nothing.
    auto cuerpo = PR_TRY(velmora_libro::cuerpo_para_cas(acta));
    vistas.push_back(libro.anclar(fecha));
    const auto nuevo_testigo = detalle::codificar_testigo(almacen, vistas);
    if (!nuevo_testigo)
        return Err("el acta no se asienta: el testigo de este equipo no admite otra cabeza (" +
                   nuevo_testigo.error() + ")");
    auto semilla_libro = PR_TRY(almacen.semilla_libro());

    PR_CHECK(almacen.cas_guardar(cuerpo));
    auto guardado = almacen.guardar_libro(semilla_libro, libro);
    platform::crypto::wipe(semilla_libro.data(), semilla_libro.size());
    PR_CHECK(guardado);
    return detalle::guardar_testigo(almacen, *nuevo_testigo);
}

}  // namespace velmora_app_orvane::modelo
