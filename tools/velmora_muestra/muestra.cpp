#include "velmora_muestra/muestra.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "dastrel_core/registro.hpp"
#include "dastrel_core/tipos.hpp"
#include "dastrel_keloma/puente.hpp"
#include "format/cable.hpp"
#include "keloma_core/identity.hpp"
#include "keloma_vastry/constitucion.hpp"
#include "platform_archivo/archivo.hpp"
#include "velmora_core/acta.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"
#include "velmora_store/almacen.hpp"

namespace velmora_muestra {

namespace fs = std::filesystem;
using keloma_core::identity::Identity;
using keloma_core::identity::IdentityKind;
using keloma_core::identity::Keypair;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;

namespace {

const char* const MIEMBROS[] = {"ana", "beto", "caro"};

const char* const PROPUESTA_1 =
    "Propuesta 1: arreglar el tejado del local comun antes del invierno, con un presupuesto "
    "de hasta 1200 y el trabajo de los miembros que se apunten.";
const char* const PROPUESTA_2 =
    "Propuesta 2: elegir por sobre cerrado a quien lleve las cuentas del vastry durante el "
    "proximo ano.";

#define MUESTRA_TRY(expr)                                             \
    do {                                                              \
        auto muestra_r_ = (expr);                                     \
        if (!muestra_r_) return Err(std::string(muestra_r_.error())); \
    } while (0)

}  // namespace

std::string texto_demasiados_asientos(std::uint64_t asientos) {
    return std::to_string(asientos) +
           " asientos son demasiados: el libro no se podría leer (hasta " +
           std::to_string(MAX_ASIENTOS) + ")";
}

std::array<std::uint8_t, 32> semilla_fija(const std::string& nombre) {
    return format::cable::hash("velmora-muestra/semilla/" + nombre);
}

namespace {

Result<void, std::string> exigir_cuentas(std::uint64_t asientos, std::uint64_t votados) {
    if (asientos > MAX_ASIENTOS) return Err(texto_demasiados_asientos(asientos));
    if (votados < 2 || votados > MAX_VOTADOS)
        return Err("la muestra pone a votación de 2 a " + std::to_string(MAX_VOTADOS) +
                   " puntos, no " + std::to_string(votados));
    return Ok{};
}

// `dir` without trailing separators or "." steps, so that a link at its end is seen as one: a
// path that ends in "/" or "/." has its last link followed by the system.
fs::path sin_cola(fs::path dir) {
    while (dir.has_relative_path() && (!dir.has_filename() || dir.filename() == ".")) {
        fs::path padre = dir.parent_path();
        if (padre.empty()) return ".";
        dir = std::move(padre);
    }
    return dir;
}

// What stands at `dir` itself, without following a link there: a directory, nothing, or a
// refusal.
enum class Hay { Directorio, Nada };
Result<Hay, std::string> que_hay(const fs::path& dir, const std::string& nombre) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return Hay::Nada;
        return Err("no puedo ver " + nombre + ": " + std::strerror(errno) + "; no escribo nada");
    }
    if (S_ISLNK(st.st_mode))
        return Err(nombre +
                   " es un enlace simbólico; la muestra no escribe a través de enlaces: dale "
                   "un directorio nuevo o vacío; no escribo nada");
    if (!S_ISDIR(st.st_mode)) return Err(nombre + " existe y no es un directorio; no escribo nada");
    return Hay::Directorio;
}

}  // namespace

Result<Destino, std::string> tomar_destino(const fs::path& pedido) {
    const std::string nombre = pedido.string();
    if (pedido.empty()) return Err(std::string("falta el directorio de la muestra"));
    const fs::path dir = sin_cola(pedido);
    auto hay = que_hay(dir, nombre);
    if (!hay) return Err(hay.error());
    if (*hay == Hay::Nada) {
        // The ancestors are the place the user chose, links included; the directory itself is
        // made here, and one made by someone else in the meantime is checked like any other.
        std::error_code ec;
        if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
        if (ec) return Err("no puedo crear " + nombre + ": " + ec.message());
        if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
            return Err("no puedo crear " + nombre + ": " + std::strerror(errno));
    }
    // Under the lock, so that two runs, or a run and the program's actions, never interleave;
    // the checks come after it, since what was there before it was taken may have changed.
    auto cerrojo = velmora_store::Almacen{dir}.bloquear();
    if (!cerrojo) return Err(cerrojo.error());
    hay = que_hay(dir, nombre);
    if (!hay) return Err(hay.error());
    if (*hay == Hay::Nada || !cerrojo->tomado())
        return Err(nombre + " desapareció mientras lo preparaba; no escribo nada");
    auto nombres = platform::archivo::listar(dir, "");
    if (!nombres) return Err(nombres.error().texto + "; no escribo nada");
    if (nombres->empty()) return Destino{dir, std::move(*cerrojo)};
    // Anything at that name, a dangling link included, is a store that must not be overwritten.
    if (std::find(nombres->begin(), nombres->end(), "constitucion.acta") != nombres->end())
        return Err("ya hay un vastry en " + nombre +
                   " (constitucion.acta existe); no escribo nada");
    std::sort(nombres->begin(), nombres->end());
    std::string cuales;
    for (std::size_t i = 0; i < nombres->size() && i < 3; ++i)
        cuales += (i ? ", «" : "«") + (*nombres)[i] + "»";
    if (nombres->size() > 3) cuales += ", …";
    return Err(nombre + " no está vacío (tiene " + cuales +
               "); la muestra solo se escribe en un directorio nuevo o vacío, para no pisar "
               "semillas ni registros de nadie; no escribo nada");
}

Result<void, std::string> escribir_muestra(const fs::path& dir, std::uint64_t asientos,
                                           std::uint64_t votados) {
    MUESTRA_TRY(exigir_cuentas(asientos, votados));
    auto destino = tomar_destino(dir);
    if (!destino) return Err(destino.error());
    return escribir_muestra(std::move(*destino), asientos, votados);
}

Result<void, std::string> escribir_muestra(Destino destino, std::uint64_t asientos,
                                           std::uint64_t votados) {
    MUESTRA_TRY(exigir_cuentas(asientos, votados));
    velmora_store::Almacen almacen{destino.dir};
    MUESTRA_TRY(almacen.init());

    // Members: their seeds, key pairs and the roll, labels equal to the aliases.
    std::vector<Keypair> pares;
    std::vector<Identity> padron;
    for (const char* alias : MIEMBROS) {
        auto semilla = semilla_fija(alias);
        MUESTRA_TRY(almacen.guardar_semilla(alias, semilla));
        pares.push_back(Keypair::from_seed(semilla));
        padron.push_back(Identity{IdentityKind::Persona, pares.back().public_key(), alias});
    }
    MUESTRA_TRY(almacen.guardar_padron(padron));

    // The founding constitution, signed by all three.
    keloma_vastry::Constitucion c;
    c.comunidad = Keypair::from_seed(semilla_fija("comunidad")).identity_id();
    for (const auto& p : pares) c.miembros.push_back(p.identity_id());
    c.umbral_firma = 2;
    c.umbral_enmienda = 2;
    c.version = 0;
    c.marca = CONVOCADA_EN;
    auto acta_constitucional = keloma_vastry::ActaConstitucional::sellar(c, pares);
    if (!acta_constitucional)
        return Err("la constitucion de muestra no se sella: " +
                   keloma_vastry::to_string(acta_constitucional.error()));
    const auto sello_constitucion = c.sello();

    // Two proposal texts in the content store.
    auto p1 = almacen.cas_guardar(platform::record::ByteView(
        reinterpret_cast<const std::uint8_t*>(PROPUESTA_1), std::strlen(PROPUESTA_1)));
    if (!p1) return Err(p1.error());
    auto p2 = almacen.cas_guardar(platform::record::ByteView(
        reinterpret_cast<const std::uint8_t*>(PROPUESTA_2), std::strlen(PROPUESTA_2)));
    if (!p2) return Err(p2.error());

    // The convocation by ana: "1" open vote, "2" sealed envelopes, "3" a report.
    velmora_core::convocatoria::Convocatoria conv;
    conv.comunidad = c.comunidad;
    conv.constitucion = sello_constitucion;
    conv.convocante = pares[0].identity_id();
    conv.lugar = "el local comun";
    conv.convocada_en = CONVOCADA_EN;
    conv.se_reune_en = SE_REUNE_EN;
    conv.orden = {
        {"1", "Arreglo del tejado", *p1, true},
        {"2", "Tesoreria del vastry", *p2, true},
        {"3", "Informe de cuentas", std::nullopt, false},
    };
    // Further points put to an open vote, each with its own proposal.
    std::vector<std::pair<std::string, velmora_store::Hash32>> otras;
    for (std::uint64_t i = 2; i < votados; ++i) {
        const std::string clave = std::to_string(i + 2);
        const std::string texto = "Propuesta " + clave + ": que el vastry decida el punto " +
                                  clave + " del orden del dia a mano alzada.";
        auto h = almacen.cas_guardar(platform::record::ByteView(
            reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
        if (!h) return Err(h.error());
        conv.orden.push_back({clave, "Punto votado " + clave, *h, true});
        otras.emplace_back(clave, *h);
    }
    conv.quorum = 2;
    velmora_core::Asamblea asamblea;
    asamblea.convocatoria = velmora_core::convocatoria::ActaConvocatoria::sellar(conv, pares[0]);
    asamblea.deliberaciones = {
        {"1", *p1, pares[0].identity_id(), {velmora_core::voto::Abierta{}}},
        {"2", *p2, pares[1].identity_id(), {velmora_core::voto::Secreta{}}},
    };
    for (const auto& [clave, h] : otras)
        asamblea.deliberaciones.push_back(
            {clave, h, pares[0].identity_id(), {velmora_core::voto::Abierta{}}});
    const auto id = asamblea.convocatoria.convocatoria.sello();

    // The book, handed over to the community by ana and beto, with every member delegated.
    const auto semilla_libro = semilla_fija("libro");
    std::vector<Keypair> firmantes_libro{pares[0], pares[1]};
    auto libro =
        velmora_libro::abrir_libro(semilla_libro, c, padron, firmantes_libro, LIBRO_ABIERTO_EN);
    if (!libro)
        return Err("el libro de muestra no se abre: " + velmora_libro::texto(libro.error()));
    std::vector<dastrel_core::Par> guardianes;
    for (const auto& p : firmantes_libro) {
        auto par = dastrel_keloma::par_de_identidad(
            semilla_fija(p.identity_id() == pares[0].identity_id() ? "ana" : "beto"));
        if (!par) return Err(par.error().texto());
        guardianes.push_back(std::move(*par));
    }
    for (const auto& p : pares) {
        dastrel_core::tipos::Delegacion d;
        d.llave = p.public_key();
        d.serie = velmora_libro::SERIE;
        d.desde = LIBRO_ABIERTO_EN;
        d.hasta = dastrel_core::tipos::SIN_FIN;
        libro->delegar_autorizada(d.firmar(guardianes));
    }

    if (asientos > 0) {
        asamblea.asiste(pares[0]);
        asamblea.asiste(pares[1]);
        auto cuerpo = asamblea.cerrar(c, padron, velmora_core::Costumbre{}, CERRADA_EN);
        if (!cuerpo) return Err(velmora_core::texto(cuerpo.error()));
        auto acta = velmora_core::acta::ActaAsamblea::sellar(std::move(*cuerpo), {});
        acta.firmar(pares[0]);
        acta.firmar(pares[1]);
        auto bytes = velmora_libro::cuerpo_para_cas(acta);
        if (!bytes) return Err(bytes.error());
        if (auto h = almacen.cas_guardar(*bytes); !h) return Err(h.error());
        MUESTRA_TRY(almacen.guardar_acta(acta));
        const auto& funcionario = guardianes[0];
        for (std::uint64_t i = 0; i < asientos; ++i) {
            auto seq =
                velmora_libro::asentar_acta(*libro, funcionario, acta, c, {}, CERRADA_EN + i);
            if (!seq) return Err(velmora_libro::texto(seq.error()));
        }
    }

    MUESTRA_TRY(almacen.guardar_asamblea(asamblea));
    MUESTRA_TRY(almacen.fijar_actual(id));
    MUESTRA_TRY(almacen.guardar_libro(semilla_libro, *libro));
    // Last, so that a directory without it is never taken for a whole store.
    MUESTRA_TRY(almacen.guardar_constitucion(*acta_constitucional));
    return Ok{};
}

}  // namespace velmora_muestra
