#include "dastrel_mesa/persist.hpp"

#include <algorithm>
#include <optional>

#include "archivo.hpp"
#include "dastrel_core/texto.hpp"
#include "platform_crypto/crypto.hpp"

namespace dastrel_mesa::persist {

namespace rec = platform::record;
namespace fs = std::filesystem;
using platform::record::DecodeError;

namespace {

constexpr std::size_t TAM_SEMILLA = 32;

// A buffer that held a secret is wiped before it is released.
struct Borrar {
    Bytes& b;
    ~Borrar() { platform::crypto::wipe(b.data(), b.size()); }
};

// The seed the bytes hold, or nothing when they are not exactly one seed.
std::optional<SemillaCadena> semilla_de(const Bytes& b) {
    if (b.size() != TAM_SEMILLA) return std::nullopt;
    std::array<std::uint8_t, TAM_SEMILLA> s{};
    std::copy(b.begin(), b.end(), s.begin());
    SemillaCadena semilla(s);
    platform::crypto::wipe(s.data(), s.size());
    return semilla;
}

}  // namespace

EstadoRegistro EstadoRegistro::desde_registro(const SemillaCadena& semilla,
                                              const dastrel_core::Registro& registro) {
    EstadoRegistro s;
    s.semilla = semilla;
    s.serie = registro.serie();
    s.genesis = registro.log().autor;
    s.entradas.reserve(registro.longitud());
    for (const auto& e : registro.entradas()) s.entradas.push_back(EntradaPersistida::desde(e));
    return s;
}

Resultado<dastrel_core::Registro> EstadoRegistro::reconstruir() const {
    std::vector<fork_proof::EntradaFirmada> log;
    log.reserve(entradas.size());
    for (const auto& e : entradas) log.push_back(e.entrada());
    return dastrel_core::Registro::desde_entradas(serie, genesis, semilla, std::move(log));
}

void EstadoRegistro::encode(rec::Writer& w) const {
    w.fixed(semilla.bytes());
    w.str(serie);
    w.fixed(genesis);
    w.count(entradas.size());
    for (const auto& e : entradas) e.encode(w);
}

rec::Result<EstadoRegistro, DecodeError> EstadoRegistro::decode(rec::Reader& r) {
    EstadoRegistro s;
    auto semilla = PR_TRY(r.fixed<32>());
    s.semilla = SemillaCadena(semilla);
    platform::crypto::wipe(semilla.data(), semilla.size());
    s.serie = PR_TRY(r.str());
    s.genesis = PR_TRY(r.fixed<32>());
    const std::uint64_t n = PR_TRY(r.count());
    s.entradas.reserve(r.reserve_hint(n) / EntradaPersistida::MIN_BYTES);
    for (std::uint64_t i = 0; i < n; ++i)
        s.entradas.push_back(PR_TRY(EntradaPersistida::decode(r)));
    return s;
}

Resultado<void> escribir_estado(const fs::path& dir, const EstadoRegistro& estado) {
    rec::Writer w;
    estado.encode(w);
    Bytes bytes = w.take();
    Borrar borrar{bytes};
    archivo::Escritura como;
    como.archivo = archivo::Acceso::Secreto;
    como.raiz = archivo::Acceso::Secreto;
    como.maximo = archivo::MAX_ESTADO;  // what `leer_estado` takes back
    return archivo::escribir_atomico(dir, NOMBRE_ESTADO, bytes, como);
}

Resultado<EstadoRegistro> leer_estado(const fs::path& dir) {
    auto bytes = archivo::leer(dir, NOMBRE_ESTADO, archivo::MAX_ESTADO);
    if (!bytes)
        return rec::Err(archivo::con_motivo("no hay registro en " + dir.string(), bytes.error()));
    Borrar borrar{*bytes};
    rec::Reader r(*bytes);
    auto estado = EstadoRegistro::decode(r);
    if (!estado) return rec::Err(std::string("estado corrupto"));
    return std::move(*estado);
}

Resultado<void> guardar_registro(const fs::path& dir, const SemillaCadena& semilla,
                                 const dastrel_core::Registro& registro) {
    return escribir_estado(dir, EstadoRegistro::desde_registro(semilla, registro));
}

Resultado<dastrel_core::Registro> cargar_registro(const fs::path& dir) {
    auto estado = leer_estado(dir);
    if (!estado) return rec::Err(estado.error());
    return estado->reconstruir();
}

Resultado<SemillaCadena> leer_semilla_funcionario(const fs::path& dir, std::string_view nombre) {
    if (!archivo::es_nombre_llano(nombre))
        return rec::Err("nombre de funcionario inválido: " + dastrel_core::citar(nombre));
    auto bytes = archivo::leer(dir, fs::path("claves") / (std::string(nombre) + ".seed"),
                               archivo::MAX_SEMILLA);
    if (!bytes) {
        if (bytes.error().tipo == archivo::FalloLectura::Tipo::Grande)
            return rec::Err("semilla de funcionario invalida: " + bytes.error().texto);
        return rec::Err(archivo::con_motivo("no hay llave para funcionario " +
                                                dastrel_core::citar(nombre) +
                                                " (usa `dastrel keygen`)",
                                            bytes.error()));
    }
    Borrar borrar{*bytes};
    auto semilla = semilla_de(*bytes);
    if (!semilla) return rec::Err(std::string("semilla de funcionario invalida"));
    return std::move(*semilla);
}

Resultado<std::array<std::uint8_t, 32>> pubkey_funcionario(const fs::path& dir,
                                                           std::string_view nombre) {
    auto semilla = leer_semilla_funcionario(dir, nombre);
    if (!semilla) return rec::Err(semilla.error());
    return dastrel_core::par_desde_semilla(*semilla).public_key();
}

std::vector<std::pair<std::string, SemillaCadena>> listar_funcionarios(const fs::path& dir) {
    std::vector<std::pair<std::string, SemillaCadena>> out;
    for (const std::string& entrada :
         archivo::listar(dir, "claves").value_or(std::vector<std::string>{})) {
        const fs::path ruta(entrada);
        if (ruta.extension() != ".seed") continue;
        const std::string nombre = ruta.stem().string();
        // Only names that `leer_semilla_funcionario` takes back.
        if (!rec::is_utf8(nombre) || !archivo::es_nombre_llano(nombre)) continue;
        auto semilla = leer_semilla_funcionario(dir, nombre);
        if (semilla) out.emplace_back(nombre, std::move(*semilla));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

}  // namespace dastrel_mesa::persist
