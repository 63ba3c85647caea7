#include "velmora_muestra/muestra.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// What stands at `dir` itself, without following a link there: a directory (with what it is),
// nothing, or a refusal.
Result<std::optional<struct stat>, std::string> que_hay(const fs::path& dir,
                                                        const std::string& nombre) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<struct stat>{};
        return Err("no puedo ver " + nombre + ": " + std::strerror(errno) + "; no escribo nada");
    }
    if (S_ISLNK(st.st_mode))
        return Err(nombre +
                   " es un enlace simbólico; la muestra no escribe a través de enlaces: dale "
                   "un directorio nuevo o vacío; no escribo nada");
    if (!S_ISDIR(st.st_mode)) return Err(nombre + " existe y no es un directorio; no escribo nada");
    return std::optional<struct stat>{st};
}

bool mismo(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The sample takes the place of `dir` by a rename in its parent at the end: the parent is held
// open from now on and `dir`'s name in it must be the directory just checked (`visto`), so that
// the rename goes where the check went, whatever the parent's path names by then.
Result<Destino, std::string> tomar_sitio(const fs::path& dir, const std::string& nombre,
                                         const struct stat& visto,
                                         platform::archivo::Cerrojo cerrojo) {
    fs::path lugar = dir;
    // "." and ".." name no entry a rename could replace; the directory's own path does.
    if (!dir.has_filename() || dir.filename() == "." || dir.filename() == "..") {
        std::error_code ec;
        lugar = fs::canonical(dir, ec);
        if (ec) return Err("no puedo ver " + nombre + ": " + ec.message() + "; no escribo nada");
    }
    if (!lugar.has_filename())
        return Err(nombre + " es la raíz del sistema; la muestra no la reemplaza; no escribo nada");
    const fs::path padre = lugar.has_parent_path() ? lugar.parent_path() : fs::path(".");
    platform::archivo::Fd fd(::open(padre.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return Err("no puedo abrir " + padre.string() + ", donde está " + nombre + ": " +
                   std::strerror(errno) + "; no escribo nada");
    struct stat st {};
    if (::fstatat(fd.get(), lugar.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !mismo(st, visto))
        return Err(nombre + " cambió mientras lo preparaba; no escribo nada");
    return Destino{dir,
                   std::move(cerrojo),
                   std::move(fd),
                   lugar.filename().string(),
                   static_cast<std::uint64_t>(visto.st_dev),
                   static_cast<std::uint64_t>(visto.st_ino),
                   static_cast<unsigned>(visto.st_mode & 07777)};
}

}  // namespace

Result<Destino, std::string> tomar_destino(const fs::path& pedido) {
    const std::string nombre = pedido.string();
    if (pedido.empty()) return Err(std::string("falta el directorio de la muestra"));
    const fs::path dir = sin_cola(pedido);
    auto hay = que_hay(dir, nombre);
    if (!hay) return Err(hay.error());
    if (!*hay) {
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
    if (!*hay || !cerrojo->tomado())
        return Err(nombre + " desapareció mientras lo preparaba; no escribo nada");
    auto nombres = platform::archivo::listar(dir, "");
    if (!nombres) return Err(nombres.error().texto + "; no escribo nada");
    if (nombres->empty()) return tomar_sitio(dir, nombre, **hay, std::move(*cerrojo));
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
    auto escrita = escribir_muestra(std::move(*destino), asientos, votados);
    if (!escrita) return Err(escrita.error().texto);
    return Ok{};
}

namespace {

// The directory the sample is built in, beside `dir`, and its name there.
struct Obra {
    platform::archivo::Fd carpeta;
    std::string nombre;
};

// The path through which the store's library writes into exactly the directory held by `fd`:
// it opens its root as it stands and walks below it without following links.
std::string ruta_de(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The names in the directory held by `fd` ("." and ".." left out); none when it cannot be read.
std::optional<std::vector<std::string>> nombres_en(int fd) {
    const int copia = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* lista = copia >= 0 ? ::fdopendir(copia) : nullptr;
    if (lista == nullptr) {
        if (copia >= 0) ::close(copia);
        return std::nullopt;
    }
    ::rewinddir(lista);  // the copy shares its offset with `fd`, which may have been read
    std::vector<std::string> out;
    while (const dirent* e = ::readdir(lista)) {
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") out.emplace_back(n);
    }
    ::closedir(lista);
    return out;
}

// Empties the directory held by `fd`, never following a link: each entry is removed in the
// directory held, and a subdirectory is opened from it, not looked up by path.
void vaciar(int fd) {
    const auto nombres = nombres_en(fd);
    if (!nombres) return;
    for (const auto& n : *nombres) {
        if (::unlinkat(fd, n.c_str(), 0) == 0 || errno != EISDIR) continue;
        platform::archivo::Fd sub(
            ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0) continue;
        vaciar(sub.get());
        ::unlinkat(fd, n.c_str(), AT_REMOVEDIR);
    }
}

// Whether `nombre` in the directory `dir` is, without following a link, what `fd` holds.
bool nombra(int dir, const std::string& nombre, int fd) {
    struct stat a {
    }, b{};
    return ::fstatat(dir, nombre.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &b) == 0 &&
           mismo(a, b);
}

// A fresh private directory beside `dir`, held open. Its name is checked through the handle to
// be an empty directory of this user's: one renamed onto that name before it was opened is not
// built in.
Result<Obra, std::string> empezar_obra(const Destino& d) {
    const auto no_puedo = [&](const std::string& por_que) {
        return "no puedo preparar la muestra junto a " + d.dir.string() + ": " + por_que;
    };
    // Its name says whose it is, should a run cut short leave it behind; a long name is cut so
    // that the whole stays within what a name may take.
    if (d.padre.get() < 0) return Err(no_puedo("no se tomó con tomar_destino"));
    std::string plantilla =
        ruta_de(d.padre.get()) + "/." + d.nombre.substr(0, 200) + ".velmora_muestra-XXXXXX";
    if (::mkdtemp(plantilla.data()) == nullptr) return Err(no_puedo(std::strerror(errno)));
    std::string nombre = fs::path(plantilla).filename().string();
    platform::archivo::Fd fd(
        ::openat(d.padre.get(), nombre.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return Err(no_puedo(nombre + ": " + std::strerror(errno)));
    struct stat st {};
    const auto nombres = nombres_en(fd.get());
    if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || !nombres || !nombres->empty())
        return Err(no_puedo(nombre + " cambió antes de empezar"));
    return Obra{std::move(fd), std::move(nombre)};
}

// What the store's library says about the files it wrote names them by the root it was given;
// the user knows them by `dir`.
std::string en_dir(std::string texto, const std::string& raiz, const std::string& dir) {
    for (std::size_t en = texto.find(raiz); en != std::string::npos;
         en = texto.find(raiz, en + 1)) {
        const std::size_t fin = en + raiz.size();
        if (fin < texto.size() && texto[fin] >= '0' && texto[fin] <= '9') continue;
        texto.replace(en, raiz.size(), dir);
        en += dir.size() - 1;
    }
    return texto;
}

// Gives the sample built in `obra` the place of `dir`, if `dir` is still the empty directory
// checked: a rename over an empty directory replaces it whole, and fails on one that holds
// anything or on what is not a directory (a link above all).
Result<void, Fallo> poner_en_su_sitio(const Destino& d, const Obra& obra) {
    const std::string dir = d.dir.string();
    const auto rechazo = [&](const std::string& que, const std::string& por_que = "") {
        return Err(Fallo{Fallo::Tipo::Rechazo, dir + " " + que + " mientras escribía la muestra" +
                                                   por_que + "; no dejo nada escrito"});
    };
    const auto fallo = [&](const std::string& por_que) {
        return Err(Fallo{Fallo::Tipo::Escritura, "no puedo poner la muestra en " + dir + ": " +
                                                     por_que + "; no dejo nada escrito"});
    };
    const int padre = d.padre.get();
    // The directory takes the mode `dir` has, which the user chose or the umask gave it.
    if (::fchmod(obra.carpeta.get(), d.modo) != 0 || ::fsync(obra.carpeta.get()) != 0)
        return fallo(std::strerror(errno));
    // What was renamed onto the name it is known by is not the sample.
    if (!nombra(padre, obra.nombre, obra.carpeta.get()))
        return fallo("la carpeta donde la preparaba (" + obra.nombre + ") cambió");
    struct stat st {};
    if (::fstatat(padre, d.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return rechazo("desapareció");
        return fallo(std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode))
        return rechazo("pasó a ser un enlace simbólico",
                       "; la muestra no escribe a través de enlaces");
    if (!S_ISDIR(st.st_mode)) return rechazo("dejó de ser un directorio");
    if (st.st_dev != d.dispositivo || st.st_ino != d.inodo)
        return rechazo("pasó a ser otro directorio");
    if (::renameat(padre, obra.nombre.c_str(), padre, d.nombre.c_str()) != 0) {
        const int e = errno;
        if (e == ENOTEMPTY || e == EEXIST) return rechazo("dejó de estar vacío");
        if (e == ENOTDIR) return rechazo("dejó de ser un directorio");
        return fallo(std::strerror(e));
    }
    // The new name must reach the disk too; the sample is in place either way.
    (void)::fsync(padre);
    return Ok{};
}

// Writes the community through `almacen`.
Result<void, std::string> escribir_en(const velmora_store::Almacen& almacen, std::uint64_t asientos,
                                      std::uint64_t votados) {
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

}  // namespace

Result<void, Fallo> escribir_muestra(Destino destino, std::uint64_t asientos,
                                     std::uint64_t votados) {
    if (auto r = exigir_cuentas(asientos, votados); !r)
        return Err(Fallo{Fallo::Tipo::Rechazo, r.error()});
    // Built apart and put in place whole: a run cut short leaves `dir` as it was taken, and
    // every file goes into the directory held, whatever is renamed or linked in meanwhile.
    auto obra = empezar_obra(destino);
    if (!obra) return Err(Fallo{Fallo::Tipo::Escritura, obra.error()});
    const std::string raiz = ruta_de(obra->carpeta.get());
    auto escrita = escribir_en(velmora_store::Almacen{raiz}, asientos, votados);
    Result<void, Fallo> puesta =
        escrita ? poner_en_su_sitio(destino, *obra)
                : Err(Fallo{Fallo::Tipo::Escritura,
                            en_dir(escrita.error(), raiz, destino.dir.string())});
    if (!puesta) {
        vaciar(obra->carpeta.get());
        if (nombra(destino.padre.get(), obra->nombre, obra->carpeta.get()))
            ::unlinkat(destino.padre.get(), obra->nombre.c_str(), AT_REMOVEDIR);
    }
    return puesta;
}

}  // namespace velmora_muestra
