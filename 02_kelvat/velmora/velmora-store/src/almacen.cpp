#include "velmora_store/almacen.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "dastrel_keloma/puente.hpp"
#include "format/cable.hpp"
#include "platform_record/hex.hpp"

namespace velmora_store {

namespace fs = std::filesystem;
using platform::record::DecodeError;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Reader;
using platform::record::Writer;

namespace {

using platform::archivo::FalloLectura;

// "no hay {} en {}", with the reason when the file is there but cannot be read.
std::string no_hay(const char* nombre, const fs::path& ruta, const FalloLectura& f) {
    std::string t = "no hay " + std::string(nombre) + " en " + ruta.string();
    if (f.tipo != FalloLectura::Tipo::NoExiste) t += ": " + f.texto;
    return t;
}

// One kind of file of the store: the name its texts give it, the most its reader takes, and
// whether it holds a secret. Its reader and its writer both take it from here, so that no
// writer stores what its reader refuses.
struct Clase {
    const char* nombre;
    std::size_t maximo;
    Acceso acceso = Acceso::Comun;
};
constexpr Clase CONSTITUCION{"constitucion", MAX_REGISTRO};
constexpr Clase PADRON{"padron", MAX_REGISTRO};
constexpr Clase ASAMBLEA{"asamblea", MAX_REGISTRO};
constexpr Clase ACTA{"acta", MAX_REGISTRO};
constexpr Clase LIBRO{"libro", MAX_LIBRO, Acceso::Secreto};
constexpr Clase CUERPO{"cuerpo", MAX_CUERPO};
constexpr Clase SEMILLA{"semilla", MAX_SEMILLA, Acceso::Secreto};

template <class T, class Decodificar>
Resultado<T> leer_registro(const fs::path& base, const fs::path& relativa, const Clase& clase,
                           Decodificar decodificar) {
    auto bytes = platform::archivo::leer(base, relativa, clase.maximo);
    if (!bytes) return Err(no_hay(clase.nombre, base / relativa, bytes.error()));
    auto valor = decodificar(platform::record::ByteView(*bytes));
    if (!valor) return Err(std::string(clase.nombre) + " corrupto");
    return std::move(*valor);
}

// Creates what is missing on the way (never through a linked directory), then replaces the
// file. Refuses, before writing anything, what its reader would refuse.
Resultado<void> escribir_registro(const fs::path& base, const fs::path& relativa,
                                  platform::record::ByteView bytes, const Clase& clase,
                                  Acceso directorios = Acceso::Comun) {
    platform::archivo::Escritura como;
    como.maximo = clase.maximo;
    como.archivo = clase.acceso;
    como.directorios = directorios;
    return platform::archivo::escribir_atomico(base, relativa, bytes, como);
}

std::optional<std::string> variable_de_entorno(const char* nombre) {
    const char* v = std::getenv(nombre);
    if (!v || !platform::record::is_utf8(v)) return std::nullopt;
    return std::string(v);
}

bool es_espacio(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view recortar(std::string_view t) {
    while (!t.empty() && es_espacio(t.front())) t.remove_prefix(1);
    while (!t.empty() && es_espacio(t.back())) t.remove_suffix(1);
    return t;
}

bool tiene_constitucion(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "constitucion.acta", ec);
}

std::string nombre_de(const fs::path& dir) {
    fs::path ultimo = dir.filename();
    if (ultimo.empty()) ultimo = dir.parent_path().filename();
    std::string n = ultimo.string();
    if (!platform::record::is_utf8(n)) n = "vastry";
    n.erase(0, n.find_first_not_of('.') == std::string::npos ? n.size() : n.find_first_not_of('.'));
    return n;
}

}  // namespace

Bytes EstadoLibro::serializar() const {
    Writer w;
    w.fixed(semilla);
    w.str(serie);
    w.fixed(llave);
    w.count(entradas.size());
    for (const auto& e : entradas) e.encode(w);
    return w.take();
}

platform::record::Result<EstadoLibro, DecodeError> EstadoLibro::deserializar(
    platform::record::ByteView bytes) {
    Reader r(bytes);
    EstadoLibro e;
    e.semilla = PR_TRY(r.fixed<32>());
    e.serie = PR_TRY(r.str());
    e.llave = PR_TRY(r.fixed<32>());
    std::uint64_t n = PR_TRY(r.count());
    // The declared count alone reserves nothing beyond what the bytes left can hold.
    e.entradas.reserve(r.reserve_hint(n) / EntradaPersistida::MIN_BYTES);
    for (std::uint64_t i = 0; i < n; ++i)
        e.entradas.push_back(PR_TRY(EntradaPersistida::decode(r)));
    return e;
}

fs::path dir_por_defecto() {
    if (auto v = variable_de_entorno("VELMORA_HOME")) return fs::path(*v);
    if (auto h = variable_de_entorno("HOME")) return fs::path(*h) / ".velmora";
    return fs::path(".velmora");
}

std::vector<VastryEnDisco> vastrys_por_defecto() {
    const fs::path base = dir_por_defecto();
    std::vector<VastryEnDisco> out;
    if (tiene_constitucion(base)) out.push_back({nombre_de(base), base});
    std::error_code ec;
    fs::directory_iterator it(base.empty() ? fs::path(".") : base, ec), fin;
    for (; !ec && it != fin; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_directory(ec2) || ec2) continue;
        fs::path dir = base.empty() ? it->path().filename() : it->path();
        if (tiene_constitucion(dir)) out.push_back({nombre_de(dir), dir});
    }
    std::sort(out.begin(), out.end(), [](const VastryEnDisco& a, const VastryEnDisco& b) {
        if (a.nombre != b.nombre) return a.nombre < b.nombre;
        return a.dir < b.dir;
    });
    return out;
}

std::string hex(const Hash32& bytes) {
    return platform::record::hex(bytes);
}

std::optional<Hash32> deshex(std::string_view texto) {
    return platform::record::from_hex32(recortar(texto));
}

Resultado<void> exigir_alias(std::string_view alias) {
    if (alias.empty()) return Ok{};
    return exigir_nombre_llano("el alias", alias);
}

Resultado<platform::archivo::Cerrojo> Almacen::bloquear(std::chrono::milliseconds espera) const {
    auto cerrojo = platform::archivo::bloquear(base.empty() ? fs::path(".") : base, espera);
    if (cerrojo) return std::move(*cerrojo);
    if (cerrojo.error().tipo == FalloLectura::Tipo::NoExiste) return platform::archivo::Cerrojo{};
    return Err("no se pudo tomar el vastry en exclusiva: " + cerrojo.error().texto +
               "; no se cambió nada, probá de nuevo");
}

Resultado<void> Almacen::init() const {
    if (auto r = platform::archivo::crear_directorio(base, "claves", Acceso::Secreto); !r) return r;
    for (const char* d : {"asambleas", "actas", "cas"})
        if (auto r = platform::archivo::crear_directorio(base, d); !r) return r;
    return Ok{};
}

Resultado<keloma_vastry::ActaConstitucional> Almacen::constitucion() const {
    return leer_registro<keloma_vastry::ActaConstitucional>(
        base, "constitucion.acta", CONSTITUCION, [](platform::record::ByteView b) {
            Reader r(b);
            return keloma_vastry::ActaConstitucional::decode(r);
        });
}

Resultado<void> Almacen::guardar_constitucion(const keloma_vastry::ActaConstitucional& acta) const {
    Writer w;
    acta.encode(w);
    return escribir_registro(base, "constitucion.acta", w.data(), CONSTITUCION);
}

Resultado<std::vector<keloma_core::identity::Identity>> Almacen::padron() const {
    using Padron = std::vector<keloma_core::identity::Identity>;
    return leer_registro<Padron>(
        base, "padron.pad", PADRON,
        [](platform::record::ByteView b) -> platform::record::Result<Padron, DecodeError> {
            Reader r(b);
            std::uint64_t n = PR_TRY(r.count());
            Padron p;
            // An identity takes at least 34 bytes.
            p.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(n, r.remaining() / 34)));
            for (std::uint64_t i = 0; i < n; ++i)
                p.push_back(PR_TRY(keloma_core::identity::Identity::decode(r)));
            return p;
        });
}

Resultado<void> Almacen::guardar_padron(
    const std::vector<keloma_core::identity::Identity>& p) const {
    Writer w;
    w.count(p.size());
    for (const auto& i : p) i.encode(w);
    return escribir_registro(base, "padron.pad", w.data(), PADRON);
}

Resultado<Hash32> Almacen::actual() const {
    auto bytes = platform::archivo::leer(base, "actual", MAX_ACTUAL);
    const std::string falta = "no hay asamblea en curso (convoca una)";
    if (!bytes) {
        if (bytes.error().tipo == FalloLectura::Tipo::NoExiste) return Err(falta);
        return Err(falta + ": " + bytes.error().texto);
    }
    std::string texto(bytes->begin(), bytes->end());
    if (!platform::record::is_utf8(texto)) return Err(std::string(falta));
    auto id = deshex(texto);
    if (!id) return Err(std::string("el puntero «actual» esta corrupto"));
    return *id;
}

Resultado<void> Almacen::fijar_actual(const Hash32& id) const {
    std::string h = hex(id);
    platform::archivo::Escritura como;
    como.crear = false;  // the pointer alone does not create the store
    return platform::archivo::escribir_atomico(base, "actual", Bytes(h.begin(), h.end()), como);
}

Resultado<velmora_core::Asamblea> Almacen::asamblea(const Hash32& id) const {
    const fs::path relativa = fs::path("asambleas") / hex(id);
    auto a = leer_registro<velmora_core::Asamblea>(base, relativa, ASAMBLEA,
                                                   velmora_core::Asamblea::deserializar);
    // Saving writes under the seal: a file whose seal is not its name would be saved elsewhere
    // and its change lost from view.
    if (a && a->convocatoria.convocatoria.sello() != id)
        return Err("asamblea corrupto: " + (base / relativa).string() +
                   " no lleva el sello de su nombre");
    return a;
}

Resultado<void> Almacen::guardar_asamblea(const velmora_core::Asamblea& a) const {
    return escribir_registro(base, fs::path("asambleas") / hex(a.convocatoria.convocatoria.sello()),
                             a.serializar(), ASAMBLEA);
}

std::vector<Hash32> Almacen::asambleas() const {
    std::vector<Hash32> out;
    for (const auto& nombre :
         platform::archivo::listar(base, "asambleas").value_or(std::vector<std::string>{}))
        if (auto id = deshex(nombre)) out.push_back(*id);
    return out;
}

Resultado<velmora_core::acta::ActaAsamblea> Almacen::acta(const Hash32& id) const {
    const fs::path relativa = fs::path("actas") / hex(id);
    auto a = leer_registro<velmora_core::acta::ActaAsamblea>(
        base, relativa, ACTA, velmora_core::acta::ActaAsamblea::deserializar);
    if (a && a->cuerpo.convocatoria != id)
        return Err("acta corrupto: " + (base / relativa).string() +
                   " no es el acta de la asamblea de su nombre");
    return a;
}

Resultado<void> Almacen::guardar_acta(const velmora_core::acta::ActaAsamblea& a) const {
    return escribir_registro(base, fs::path("actas") / hex(a.cuerpo.convocatoria), a.serializar(),
                             ACTA);
}

bool Almacen::hay_acta(const Hash32& id) const {
    return !platform::archivo::ausente(base, fs::path("actas") / hex(id));
}

Resultado<Hash32> Almacen::cas_guardar(platform::record::ByteView bytes) const {
    Hash32 h = format::cable::hash(bytes);
    if (auto r = escribir_registro(base, fs::path("cas") / hex(h), bytes, CUERPO); !r)
        return Err(r.error());
    return h;
}

Resultado<Bytes> Almacen::cas_leer(const Hash32& hash) const {
    const std::string h = hex(hash);
    auto bytes = platform::archivo::leer(base, fs::path("cas") / h, CUERPO.maximo);
    if (!bytes) {
        std::string t = "no tengo el cuerpo " + h.substr(0, 12);
        if (bytes.error().tipo != FalloLectura::Tipo::NoExiste) t += ": " + bytes.error().texto;
        return Err(t);
    }
    if (format::cable::hash(*bytes) != hash)
        return Err("el cuerpo " + h.substr(0, 12) + " esta CORRUPTO");
    return std::move(*bytes);
}

Resultado<EstadoLibro> Almacen::leer(const fs::path& r) {
    return leer_registro<EstadoLibro>(r.parent_path(), r.filename(), LIBRO,
                                      EstadoLibro::deserializar);
}

Resultado<dastrel_core::Registro> Almacen::libro() const {
    auto estado = leer(ruta("libro.estado"));
    if (!estado) return Err(estado.error());
    auto par = dastrel_keloma::par_de_identidad(estado->semilla);
    if (!par) return Err(par.error().texto());
    std::vector<fork_proof::EntradaFirmada> entradas;
    entradas.reserve(estado->entradas.size());
    for (auto& e : estado->entradas) entradas.push_back(std::move(e).entrada());
    return dastrel_core::Registro::desde_entradas_con_par(estado->serie, estado->llave,
                                                          std::move(*par), std::move(entradas));
}

Resultado<Hash32> Almacen::semilla_libro() const {
    auto estado = leer(ruta("libro.estado"));
    if (!estado) return Err(estado.error());
    return estado->semilla;
}

Resultado<void> Almacen::guardar_libro(const Hash32& semilla,
                                       const dastrel_core::Registro& r) const {
    EstadoLibro e;
    e.semilla = semilla;
    e.serie = r.serie();
    e.llave = r.log().autor;
    e.entradas.reserve(r.entradas().size());
    for (const auto& x : r.entradas()) e.entradas.push_back(EntradaPersistida::desde(x));
    Bytes bytes = e.serializar();
    auto escrito = escribir_registro(base, "libro.estado", bytes, LIBRO);
    platform::crypto::wipe(bytes.data(), 32);  // the chain seed
    return escrito;
}

bool Almacen::hay_libro() const {
    std::error_code ec;
    return fs::symlink_status(ruta("libro.estado"), ec).type() != fs::file_type::not_found && !ec;
}

Resultado<Hash32> Almacen::semilla(std::string_view alias) const {
    PR_CHECK(exigir_alias(alias));
    const std::string a(alias);
    auto bytes = platform::archivo::leer(base, fs::path("claves") / (a + ".seed"), SEMILLA.maximo);
    if (!bytes) {
        if (bytes.error().tipo == FalloLectura::Tipo::Grande)
            return Err("la semilla de «" + a + "» no mide 32 bytes");
        std::string t = "no conozco a «" + a + "» (no hay claves/" + a + ".seed)";
        if (bytes.error().tipo != FalloLectura::Tipo::NoExiste) t += ": " + bytes.error().texto;
        return Err(t);
    }
    if (bytes->size() != 32) {
        platform::crypto::wipe(bytes->data(), bytes->size());
        return Err("la semilla de «" + a + "» no mide 32 bytes");
    }
    Hash32 s{};
    std::copy(bytes->begin(), bytes->end(), s.begin());
    platform::crypto::wipe(bytes->data(), bytes->size());
    return s;
}

Resultado<keloma_core::identity::Keypair> Almacen::keypair(std::string_view alias) const {
    auto s = semilla(alias);
    if (!s) return Err(s.error());
    auto par = keloma_core::identity::Keypair::from_seed(*s);
    platform::crypto::wipe(s->data(), s->size());
    return par;
}

Resultado<void> Almacen::guardar_semilla(std::string_view alias, const Hash32& semilla) const {
    PR_CHECK(exigir_alias(alias));
    return escribir_registro(base, fs::path("claves") / (std::string(alias) + ".seed"), semilla,
                             SEMILLA, Acceso::Secreto);
}

std::vector<std::pair<std::string, keloma_core::identity::IdentityId>> Almacen::alias(
    std::vector<std::string>* fallos) const {
    std::vector<std::pair<std::string, keloma_core::identity::IdentityId>> out;
    const std::string sufijo = ".seed";
    auto nombres = platform::archivo::listar(base, "claves");
    if (!nombres) {
        // A missing key directory is a community without local members; anything else is said.
        if (fallos && nombres.error().tipo != FalloLectura::Tipo::NoExiste)
            fallos->push_back("no se pueden leer las claves: " + nombres.error().texto);
        return out;
    }
    for (std::string& nombre : *nombres) {
        // A name that is not valid text cannot be named back as an alias.
        if (!platform::record::is_utf8(nombre)) continue;
        if (nombre.size() < sufijo.size() ||
            nombre.compare(nombre.size() - sufijo.size(), sufijo.size(), sufijo) != 0)
            continue;
        std::string a = nombre.substr(0, nombre.size() - sufijo.size());
        auto par = keypair(a);
        if (!par) {
            if (fallos) fallos->push_back("claves/" + nombre + ": " + par.error());
            continue;
        }
        out.emplace_back(std::move(a), par->identity_id());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> Almacen::alias_de(const keloma_core::identity::IdentityId& id) const {
    for (auto& [a, i] : alias())
        if (i == id) return a;
    return std::nullopt;
}

}  // namespace velmora_store
