/*
 * Reads, writes, lists, removes and locks files below a user-chosen root without passing through
 * links below it. caminar opens the root with abrir_raiz, descends one component at a time with
 * bajar (O_DIRECTORY|O_NOFOLLOW, optionally making each directory first) and returns the open
 * parent together with the last name, and the single-file operations act relative to that
 * descriptor. Open failures become a FalloLectura whose Tipo fallo_al_abrir picks from errno and
 * from what actually sits at the name. escribir_atomico writes a temporary file, flushes it,
 * renames it over the target and flushes the directory. Three atomic hooks under prueba let tests
 * fail a write before its rename, replace fsync, and watch bloquear wait.
 */
#include "platform_archivo/archivo.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::archivo {

namespace fs = std::filesystem;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;
using Tipo = FalloLectura::Tipo;

namespace {

// Stored by the prueba setters and loaded on every use; being atomic, they can be set from one
// thread while another writes.
std::atomic<prueba::FalloAntesDeRenombrar> fallo_inyectado{nullptr};
std::atomic<prueba::Sincronizar> sincronizar_inyectado{nullptr};
std::atomic<prueba::AlEsperarCerrojo> al_esperar_inyectado{nullptr};

// Every flush of the atomic write passes here; an injected function replaces fsync entirely and
// its return value is taken as fsync's.
int sincronizar(int fd) {
    if (auto f = sincronizar_inyectado.load()) return f(fd);
    return ::fsync(fd);
}

std::string texto_errno(int e) {
    return std::system_category().message(e);
}

// How a path is shown in a message: the root joined with what was walked so far.
std::string mostrar(const fs::path& raiz, const fs::path& relativa) {
    // An empty root shows the relative part alone, or "." when that is empty too: mostrar("",
    // "a/b") is "a/b", mostrar("/d", "a") is "/d/a".
    if (raiz.empty()) return relativa.empty() ? std::string(".") : relativa.string();
    return (raiz / relativa).string();
}

// Names a file type in Spanish for messages; the first matching test wins.
const char* que_es(mode_t modo) {
    if (S_ISFIFO(modo)) return "una FIFO";
    if (S_ISDIR(modo)) return "un directorio";
    if (S_ISCHR(modo) || S_ISBLK(modo)) return "un dispositivo";
    if (S_ISSOCK(modo)) return "un socket";
    if (S_ISLNK(modo)) return "un enlace simbólico";
    if (S_ISREG(modo)) return "un archivo";
    return "algo desconocido";
}

FalloLectura fallo(Tipo tipo, const std::string& ruta, const std::string& motivo) {
    return FalloLectura{tipo, ruta + ": " + motivo};
}

// Why opening `nombre` in `dir` failed with `e`, told from what actually sits there.
FalloLectura fallo_al_abrir(int e, int dir, const char* nombre, const std::string& ruta,
                            bool se_esperaba_directorio) {
    // The entry is looked at without following a link, so a link is reported as one whatever errno
    // the open gave; if fstatat fails, st stays zeroed and que_es says "algo desconocido".
    struct stat st {};
    const bool visto = ::fstatat(dir, nombre, &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A missing entry is decided by errno alone, before anything fstatat saw.
    if (e == ENOENT) return fallo(Tipo::NoExiste, ruta, "no existe");
    if (visto && S_ISLNK(st.st_mode))
        return fallo(Tipo::Enlace, ruta, "es un enlace simbólico y no se sigue");
    // Only when a directory was wanted does ENOTDIR become NoRegular, naming what is there, e.g.
    // "no es un directorio (es un archivo)"; any other case is Sistema.
    if (e == ENOTDIR && se_esperaba_directorio)
        return fallo(Tipo::NoRegular, ruta,
                     std::string("no es un directorio (es ") + que_es(st.st_mode) + ")");
    return fallo(Tipo::Sistema, ruta, texto_errno(e));
}

// An open directory and the relative path walked to reach it, kept so that messages name the full
// path.
struct Directorio {
    Fd fd;
    fs::path andado;  // the relative part walked so far, for messages
};

// Opens the root as it stands, the place the user chose.
Result<Directorio, FalloLectura> abrir_raiz(const fs::path& raiz) {
    // An empty root means the current directory. There is no O_NOFOLLOW here, so a root that is a
    // link is followed.
    const char* r = raiz.empty() ? "." : raiz.c_str();
    Fd fd(::open(r, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int e = errno;
        const std::string ruta = mostrar(raiz, {});
        if (e == ENOENT) return Err(fallo(Tipo::NoExiste, ruta, "no existe"));
        if (e == ENOTDIR) return Err(fallo(Tipo::NoRegular, ruta, "no es un directorio"));
        return Err(fallo(Tipo::Sistema, ruta, texto_errno(e)));
    }
    return Directorio{std::move(fd), {}};
}

// The component must be a name: ".." would climb out of the root.
bool componente_valido(const std::string& c) {
    // An empty name or ".." is refused and "." is not; every caller skips "." before calling.
    return !c.empty() && c != ".." && c.find('/') == std::string::npos;
}

// One step down, never through a link; with `crear`, the directory is made first.
Result<Directorio, FalloLectura> bajar(Directorio dir, const fs::path& raiz, const std::string& c,
                                       bool crear, Acceso acceso) {
    // The path is built before the check so that a refusal names the offending component.
    fs::path andado = dir.andado / c;
    const std::string ruta = mostrar(raiz, andado);
    if (!componente_valido(c)) return Err(fallo(Tipo::Sistema, ruta, "nombre no admitido"));
    // EEXIST is accepted because the open below checks that what exists is a directory and not a
    // link; the mode is narrowed by the umask.
    if (crear && ::mkdirat(dir.fd.get(), c.c_str(), acceso == Acceso::Secreto ? 0700 : 0777) != 0 &&
        errno != EEXIST)
        return Err(fallo_al_abrir(errno, dir.fd.get(), c.c_str(), ruta, true));
    // Even when a link stands here, fallo_al_abrir checks for the link before ENOTDIR, so the
    // failure is reported as Enlace (unless errno is ENOENT).
    Fd fd(::openat(dir.fd.get(), c.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return Err(fallo_al_abrir(errno, dir.fd.get(), c.c_str(), ruta, true));
    // The parent's descriptor, passed in by value, closes as this returns, so one descriptor is
    // held per walk.
    return Directorio{std::move(fd), std::move(andado)};
}

// The directory holding `relativa`'s last component, and that component.
struct Destino {
    Directorio dir;
    std::string nombre;
};

// Walks every component but the last, which is only validated, so the caller chooses how to open
// or examine it. For example, raiz "/d" and relativa "a/b/f" open /d, then a, then b, and return
// b's descriptor with "f". With crear, the root and its ancestors are made first, following links.
Result<Destino, FalloLectura> caminar(const fs::path& raiz, const fs::path& relativa, bool crear,
                                      Acceso acceso, Acceso acceso_raiz = Acceso::Comun) {
    if (crear)
        if (auto r = crear_directorio(raiz.empty() ? fs::path(".") : raiz, acceso_raiz); !r)
            return Err(fallo(Tipo::Sistema, mostrar(raiz, {}), r.error()));
    auto dir = PR_TRY(abrir_raiz(raiz));
    std::vector<std::string> partes;
    // relative_path drops a leading "/", so "/x/y" is taken as "x/y" below the root; empty and "."
    // components, such as the one a trailing slash leaves, are skipped.
    for (const auto& p : relativa.relative_path())
        if (!p.empty() && p != ".") partes.push_back(p.string());
    // "" or "./" name nothing and are refused.
    if (partes.empty())
        return Err(fallo(Tipo::Sistema, mostrar(raiz, relativa), "no nombra ningún archivo"));
    for (std::size_t i = 0; i + 1 < partes.size(); ++i)
        dir = PR_TRY(bajar(std::move(dir), raiz, partes[i], crear, acceso));
    // The last component gets the same check as the others, so "a/.." is refused.
    if (!componente_valido(partes.back()))
        return Err(fallo(Tipo::Sistema, mostrar(raiz, relativa), "nombre no admitido"));
    return Destino{std::move(dir), partes.back()};
}

// write may take fewer bytes than asked, so the loop resumes where it stopped and retries on
// EINTR.
Result<void, std::string> escribir_todo(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t hecho = 0;
    while (hecho < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + hecho, bytes.size() - hecho);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(texto_errno(errno));
        }
        hecho += static_cast<std::size_t>(n);
    }
    return Ok{};
}

// Six random bytes give 12 hex digits. If getrandom returns fewer without blocking, the pid
// shifted left by 24, XORed with a process-wide counter, fills the six bytes in memory order, so
// calls within one process still differ.
std::string sufijo_aleatorio() {
    std::uint8_t b[6]{};
    if (::getrandom(b, sizeof b, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof b)) {
        static std::atomic<std::uint64_t> cuenta{0};
        const std::uint64_t v = (static_cast<std::uint64_t>(::getpid()) << 24) ^ ++cuenta;
        std::memcpy(b, &v, sizeof b);
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s;
    for (auto x : b) {
        s.push_back(HEX[x >> 4]);
        s.push_back(HEX[x & 15]);
    }
    return s;
}

}  // namespace

namespace prueba {
void fijar_fallo_antes_de_renombrar(FalloAntesDeRenombrar fallo) {
    fallo_inyectado.store(fallo);
}
void fijar_sincronizar(Sincronizar s) {
    sincronizar_inyectado.store(s);
}
void fijar_al_esperar_cerrojo(AlEsperarCerrojo f) {
    al_esperar_inyectado.store(f);
}
}  // namespace prueba

// An existing directory, reached through links, is left as it is, mode included. Ancestors made by
// create_directories get the default mode; only dir itself gets acceso's.
Result<void, std::string> crear_directorio(const fs::path& dir, Acceso acceso) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return Ok{};
    auto padre = dir.parent_path();
    // The guard skips a path such as "/" whose parent is itself.
    if (!padre.empty() && padre != dir) {
        fs::create_directories(padre, ec);
        if (ec) return Err(padre.string() + ": " + ec.message());
    }
    mode_t modo = acceso == Acceso::Secreto ? 0700 : 0777;  // the umask narrows the common one
    // EEXIST is tolerated because the is_directory check below still refuses a non-directory that
    // appeared meanwhile.
    if (::mkdir(dir.c_str(), modo) != 0 && errno != EEXIST)
        return Err(dir.string() + ": " + texto_errno(errno));
    if (!fs::is_directory(dir, ec)) return Err(dir.string() + ": existe y no es un directorio");
    return Ok{};
}

Result<void, std::string> crear_directorio(const fs::path& raiz, const fs::path& relativa,
                                           Acceso acceso) {
    // The root always gets the common mode here; acceso applies only to the directories below it.
    if (auto r = crear_directorio(raiz.empty() ? fs::path(".") : raiz); !r) return r;
    auto dir = abrir_raiz(raiz);
    if (!dir) return Err(dir.error().texto);
    Directorio d = std::move(*dir);
    for (const auto& p : relativa.relative_path()) {
        if (p.empty() || p == ".") continue;
        auto siguiente = bajar(std::move(d), raiz, p.string(), true, acceso);
        if (!siguiente) return Err(siguiente.error().texto);
        d = std::move(*siguiente);
    }
    return Ok{};
}

Result<void, std::string> exigir_que_quepa(const fs::path& raiz, const fs::path& relativa,
                                           std::size_t tam, std::size_t maximo) {
    // For example, tam 10 and maximo 8 is refused with a text naming both numbers.
    if (tam <= maximo) return Ok{};
    return Err(mostrar(raiz, relativa) + ": " + std::to_string(tam) + " bytes pasan de " +
               std::to_string(maximo) + ", lo más que se lee; no se escribe");
}

Result<void, std::string> escribir_atomico(const fs::path& raiz, const fs::path& relativa,
                                           std::span<const std::uint8_t> bytes,
                                           const Escritura& como) {
    // This runs before any directory is made or any file is touched.
    PR_CHECK(exigir_que_quepa(raiz, relativa, bytes.size(), como.maximo));
    auto destino = caminar(raiz, relativa, como.crear, como.directorios, como.raiz);
    if (!destino) return Err(destino.error().texto);
    const int dir = destino->dir.fd.get();
    const std::string& nombre = destino->nombre;
    const std::string ruta = mostrar(raiz, relativa);
    // A secret is 0600 whatever the umask; a common file is what the umask makes of 0666, as
    // for any other program of the user's.
    const bool secreto = como.archivo == Acceso::Secreto;
    const mode_t modo = secreto ? 0600 : 0666;

    // O_EXCL|O_NOFOLLOW: a name planted beforehand, a link above all, is never written through.
    std::string temporal;
    Fd tmp;
    // A fixed name is unlinked first, whether file or link, and then made with O_EXCL; if
    // something appears there in between, the open fails with EEXIST.
    if (!como.temporal.empty()) {
        temporal = como.temporal;
        if (::unlinkat(dir, temporal.c_str(), 0) != 0 && errno != ENOENT)
            return Err(mostrar(raiz, relativa.parent_path() / temporal) + ": " +
                       texto_errno(errno));
        tmp = Fd(::openat(dir, temporal.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo));
    } else {
        // Up to 16 hidden names such as ".f.tmp." plus 12 hex digits; only EEXIST tries another
        // name, and any other error stops at once.
        for (int intento = 0; intento < 16 && tmp.get() < 0; ++intento) {
            temporal = "." + nombre + ".tmp." + sufijo_aleatorio();
            tmp = Fd(::openat(dir, temporal.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo));
            if (tmp.get() < 0 && errno != EEXIST) break;
        }
    }
    // errno is still the last openat's.
    if (tmp.get() < 0) return Err(ruta + ": " + texto_errno(errno));
    // Closes the temporary file and removes it only when its name was unique; a fixed name is left
    // behind for the next write to remove.
    auto abandonar = [&](std::string motivo) -> Result<void, std::string> {
        tmp.cerrar();
        if (como.temporal.empty()) ::unlinkat(dir, temporal.c_str(), 0);
        return Err(ruta + ": " + motivo);
    };
    // The 0600 given to openat is narrowed by the umask; fchmod sets exactly 0600 for a secret.
    if (secreto && ::fchmod(tmp.get(), modo) != 0) return abandonar(texto_errno(errno));
    if (auto r = escribir_todo(tmp.get(), bytes); !r) return abandonar(r.error());
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // a partial file.
    if (sincronizar(tmp.get()) != 0) return abandonar(texto_errno(errno));
    if (auto f = fallo_inyectado.load(); f && f(raiz / relativa))
        return abandonar("fallo simulado antes de renombrar");
    // close can report a delayed write error, so it is checked before the rename.
    if (tmp.cerrar() != 0) return abandonar(texto_errno(errno));
    // Within one directory the rename replaces the target in one step, so a reader opens either
    // the old file or the new one.
    if (::renameat(dir, temporal.c_str(), dir, nombre.c_str()) != 0)
        return abandonar(texto_errno(errno));
    // The rename itself must reach the disk too. The new file is in place either way, so a
    // failure here is not reported as a failed write.
    (void)sincronizar(dir);
    return Ok{};
}

Result<void, std::string> escribir_atomico(const fs::path& destino,
                                           std::span<const std::uint8_t> bytes, Acceso acceso) {
    // Nothing is created: destino's parent must exist, and a bare file name means the current
    // directory.
    Escritura como;
    como.archivo = acceso;
    como.crear = false;
    return escribir_atomico(destino.parent_path(), destino.filename(), bytes, como);
}

Result<Bytes, FalloLectura> leer(const fs::path& raiz, const fs::path& relativa, std::size_t maximo,
                                 EnlaceFinal enlace) {
    // A read never creates directories.
    auto destino = PR_TRY(caminar(raiz, relativa, false, Acceso::Comun));
    const std::string ruta = mostrar(raiz, relativa);
    const int dir = destino.dir.fd.get();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int banderas = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Seguir allows only the last component to be a link; the directories on the way are never
    // followed.
    if (enlace == EnlaceFinal::Rechazar) banderas |= O_NOFOLLOW;
    Fd fd(::openat(dir, destino.nombre.c_str(), banderas));
    if (fd.get() < 0) return Err(fallo_al_abrir(errno, dir, destino.nombre.c_str(), ruta, false));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Err(fallo(Tipo::Sistema, ruta, texto_errno(errno)));
    // The check is made on the open descriptor, so what is read is what was checked.
    if (!S_ISREG(st.st_mode))
        return Err(fallo(Tipo::NoRegular, ruta,
                         std::string("no es un archivo regular (es ") + que_es(st.st_mode) + ")"));
    const auto grande = [&] {
        return fallo(Tipo::Grande, ruta, "pasa de " + std::to_string(maximo) + " bytes");
    };
    // A declared size over the limit is refused before any read.
    if (static_cast<std::uint64_t>(st.st_size) > maximo) return Err(grande());
    // The size is only a hint (a file may grow while it is read): the loop is bounded too.
    Bytes out;
    // The size is used only to reserve memory ahead.
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t bloque[1 << 14];
    for (;;) {
        // At most one byte beyond the limit is asked for: with maximo 10 and 10 bytes held, pedir
        // is 1, and a byte arriving proves the file too large.
        const std::size_t pedir = std::min(sizeof bloque, maximo - out.size() + 1);
        const ssize_t n = ::read(fd.get(), bloque, pedir);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err(fallo(Tipo::Sistema, ruta, texto_errno(errno)));
        }
        if (n == 0) break;
        out.insert(out.end(), bloque, bloque + n);
        if (out.size() > maximo) {
            // Both buffers are zeroed before the refusal is returned.
            std::fill(bloque, bloque + sizeof bloque, 0);
            std::fill(out.begin(), out.end(), 0);  // it may have been a secret
            return Err(grande());
        }
    }
    // The stack block is cleared on success too; out carries the contents to the caller.
    std::fill(bloque, bloque + sizeof bloque, 0);
    return out;
}

Result<Bytes, FalloLectura> leer(const fs::path& ruta, std::size_t maximo, EnlaceFinal enlace) {
    return leer(ruta.parent_path(), ruta.filename(), maximo, enlace);
}

// Any entry counts, a dangling link included, because fstatat does not follow the last component;
// a walk that fails for any reason gives false.
bool existe(const fs::path& raiz, const fs::path& relativa) {
    auto destino = caminar(raiz, relativa, false, Acceso::Comun);
    if (!destino) return false;
    struct stat st {};
    return ::fstatat(destino->dir.fd.get(), destino->nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Not the negation of existe: a failed walk other than NoExiste (a linked directory, denied
// access) gives false, and so does a final fstatat failing with anything but ENOENT.
bool ausente(const fs::path& raiz, const fs::path& relativa) {
    auto destino = caminar(raiz, relativa, false, Acceso::Comun);
    if (!destino) return destino.error().tipo == Tipo::NoExiste;
    struct stat st {};
    return ::fstatat(destino->dir.fd.get(), destino->nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
               0 &&
           errno == ENOENT;
}

Result<std::vector<std::string>, FalloLectura> listar(const fs::path& raiz,
                                                      const fs::path& relativa) {
    std::vector<std::string> out;
    Directorio d = PR_TRY(abrir_raiz(raiz));
    // Unlike caminar, every component is walked as a directory, the last one included.
    for (const auto& p : relativa.relative_path()) {
        if (p.empty() || p == ".") continue;
        d = PR_TRY(bajar(std::move(d), raiz, p.string(), false, Acceso::Comun));
    }
    // On success fdopendir takes over the descriptor, so it is released without closing; on
    // failure the Fd still owns and closes it.
    DIR* lista = ::fdopendir(d.fd.get());
    if (lista == nullptr)
        return Err(fallo(Tipo::Sistema, mostrar(raiz, relativa), texto_errno(errno)));
    d.fd.soltar();  // the listing owns it now
    while (const dirent* e = ::readdir(lista)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        out.emplace_back(n);
    }
    ::closedir(lista);
    return out;
}

// A missing file or directory on the way is success; a link in the way or a refused name is an
// error. unlinkat with flag 0 removes a file or a link and never a directory.
Result<void, std::string> borrar(const fs::path& raiz, const fs::path& relativa) {
    auto destino = caminar(raiz, relativa, false, Acceso::Comun);
    if (!destino) {
        if (destino.error().tipo == Tipo::NoExiste) return Ok{};
        return Err(destino.error().texto);
    }
    if (::unlinkat(destino->dir.fd.get(), destino->nombre.c_str(), 0) != 0 && errno != ENOENT)
        return Err(mostrar(raiz, relativa) + ": " + texto_errno(errno));
    return Ok{};
}

// fd_ is reset even when close fails, so a second call returns 0 without closing anything.
int Fd::cerrar() {
    if (fd_ < 0) return 0;
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
}

// The directory is opened following links, as a root is; the lock belongs to that open descriptor.
Result<Cerrojo, FalloLectura> bloquear(const fs::path& dir, std::chrono::milliseconds espera) {
    auto abierto = PR_TRY(abrir_raiz(dir));
    Fd fd = std::move(abierto.fd);
    const std::string ruta = dir.empty() ? std::string(".") : dir.string();
    const auto limite = std::chrono::steady_clock::now() + espera;
    const auto agotada = [&] {
        const auto ms = espera.count();
        // For example, 2000 ms is shown as "2 s" and 1500 ms as "1500 ms".
        return fallo(
            Tipo::Sistema, ruta,
            "otro proceso lo tiene bloqueado desde hace más de " +
                (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
    };
    // The pause doubles from 1 ms up to 20 ms (1, 2, 4, 8, 16, 20, 20...), and a sleep never goes
    // past the deadline.
    auto pausa = std::chrono::milliseconds(1);
    for (;;) {
        // LOCK_NB turns the wait into polling, so espera bounds it.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            // While this waited, the name may have been given to another directory (a store
            // put in place whole by a rename): a lock on the one it named before would exclude
            // nobody who opens the name now, so the name is opened again.
            struct stat nombrado {
            }, tomado{};
            // stat follows links as abrir_raiz did, so both stand for the same place; device and
            // inode decide whether they are the same directory.
            if (::stat(ruta.c_str(), &nombrado) != 0) {
                const int e = errno;
                if (e == ENOENT) return Err(fallo(Tipo::NoExiste, ruta, "no existe"));
                return Err(fallo(Tipo::Sistema, ruta, texto_errno(e)));
            }
            if (::fstat(fd.get(), &tomado) != 0)
                return Err(fallo(Tipo::Sistema, ruta, texto_errno(errno)));
            if (nombrado.st_dev == tomado.st_dev && nombrado.st_ino == tomado.st_ino)
                return Cerrojo(std::move(fd));
            // The directory is reopened only while time remains.
            if (std::chrono::steady_clock::now() >= limite) return Err(agotada());
            // Assigning to fd closes the old descriptor, which releases the lock on the replaced
            // directory.
            fd = std::move(PR_TRY(abrir_raiz(dir)).fd);
            continue;
        }
        const int e = errno;
        if (e == EINTR) continue;
        // EWOULDBLOCK means another open file description holds the lock, even one in this
        // process.
        if (e != EWOULDBLOCK) return Err(fallo(Tipo::Sistema, ruta, texto_errno(e)));
        // The hook runs before each wait, after the lock was found held.
        if (auto f = al_esperar_inyectado.load()) f(dir);
        const auto ahora = std::chrono::steady_clock::now();
        if (ahora >= limite) return Err(agotada());
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pausa, limite - ahora));
        pausa = std::min(pausa * 2, std::chrono::milliseconds(20));
    }
}

// Bytes are taken unsigned, so UTF-8 sequences (all at or above 0x80) pass, and "año" is plain.
// Only ASCII controls, DEL, '/' and '\\' are refused.
bool es_nombre_llano(std::string_view nombre) {
    if (nombre.empty() || nombre == "." || nombre == "..") return false;
    for (unsigned char c : nombre)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

// For example, que "el alias" and nombre "a/b" give a text quoting «a/b» and listing what a name
// must not be.
Result<void, std::string> exigir_nombre_llano(std::string_view que, std::string_view nombre) {
    if (es_nombre_llano(nombre)) return Ok{};
    return Err(std::string(que) + " «" + std::string(nombre) +
               "» no sirve de nombre de archivo (vacio, \".\", \"..\", o con /, \\ o caracteres "
               "de control)");
}

}  // namespace platform::archivo
