#pragma once
// How the store, the ledger desk and the configuration touch their files.
//
// Reads are bounded and take regular files only: a FIFO, a device, a directory or a file
// larger than its format allows is refused at once with a Spanish text naming the file, so
// that a hostile or broken file can neither hang a reader nor exhaust its memory.
//
// Every path is split into a root, which the user chose and which is taken as it stands
// (links included), and a relative part below it. Each directory of the relative part is
// opened with O_NOFOLLOW|O_DIRECTORY and the next step is taken relative to it, so a
// directory replaced by a symbolic link is never walked through, for reading or for writing.
//
// Writes go to a temporary file created with O_EXCL|O_NOFOLLOW in the target's directory,
// flushed to disk and renamed over the target, so that a crash or a full disk never leaves a
// half-written record and a link planted at the temporary name receives nothing; the directory
// is flushed after the rename so that the new name survives a crash too.
//
// Several processes may share one directory: `bloquear` takes an advisory lock on the directory
// itself, so that a read-modify-write never interleaves with another one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform_record/result.hpp"

namespace platform::archivo {

using Bytes = std::vector<std::uint8_t>;

// Whether a file holds a secret (seeds, chain seeds, envelopes): 0600 whatever the umask, else
// 0666 narrowed by the umask. Directories made for secrets are 0700, others 0777 narrowed.
enum class Acceso { Comun, Secreto };

// Why a file could not be read. `texto` names the file and says why, in Spanish.
struct FalloLectura {
    enum class Tipo {
        NoExiste,   // the file or one of its directories is missing
        NoRegular,  // a FIFO, device, socket or directory, or a directory on the way is not one
        Enlace,     // a symbolic link where none is followed
        Grande,     // larger than the format allows
        Sistema,    // any other failure of the operating system
    };
    Tipo tipo = Tipo::Sistema;
    std::string texto;
};

// Whether the last component of a read may be a symbolic link to a regular file. Directories
// below the root are never followed through a link.
enum class EnlaceFinal { Rechazar, Seguir };

// The whole of `raiz`/`relativa`, at most `maximo` bytes. Never blocks on a FIFO and never
// reads more than `maximo` + 1 bytes, whatever the file claims to be.
platform::record::Result<Bytes, FalloLectura> leer(const std::filesystem::path& raiz,
                                                   const std::filesystem::path& relativa,
                                                   std::size_t maximo,
                                                   EnlaceFinal enlace = EnlaceFinal::Rechazar);

// The same for a path whose directory is the root.
platform::record::Result<Bytes, FalloLectura> leer(const std::filesystem::path& ruta,
                                                   std::size_t maximo,
                                                   EnlaceFinal enlace = EnlaceFinal::Rechazar);

// Whether anything (a file, a directory, a link, dangling or not) sits at `relativa` below the
// root, its directories walked without following links.
bool existe(const std::filesystem::path& raiz, const std::filesystem::path& relativa);

// Whether nothing sits at `relativa` below the root because it, or a directory on its way, is
// missing; false when something is there, readable or not, or a linked directory is in the way.
bool ausente(const std::filesystem::path& raiz, const std::filesystem::path& relativa);

// The names in the directory `relativa` below the root ("." and ".." left out), in directory
// order, or why it cannot be listed (missing, not a directory, reached through a link).
platform::record::Result<std::vector<std::string>, FalloLectura> listar(
    const std::filesystem::path& raiz, const std::filesystem::path& relativa);

struct Escritura {
    Acceso archivo = Acceso::Comun;
    // The mode of directories made on the way below the root.
    Acceso directorios = Acceso::Comun;
    // Create missing directories (the root with its ancestors, then those below it).
    bool crear = true;
    // The mode of the root when it has to be made.
    Acceso raiz = Acceso::Comun;
    // A fixed temporary name, removed first when something (a file, a link) is already there,
    // and left behind by a failed write for the next one to replace; empty: a fresh unique
    // name, removed on failure.
    std::string temporal;
    // The most its reader takes: more is refused before anything is written, so that nothing
    // is stored that cannot be read back.
    std::size_t maximo = SIZE_MAX;
};

// Whether `tam` bytes fit the file `raiz`/`relativa` whose reader takes at most `maximo`: the
// refusal `escribir_atomico` gives, for a caller that must know before its first write.
platform::record::Result<void, std::string> exigir_que_quepa(const std::filesystem::path& raiz,
                                                             const std::filesystem::path& relativa,
                                                             std::size_t tam, std::size_t maximo);

// Replaces `raiz`/`relativa` whole. On any failure the previous file is left as it was and the
// error's text, naming the file, is returned.
platform::record::Result<void, std::string> escribir_atomico(const std::filesystem::path& raiz,
                                                             const std::filesystem::path& relativa,
                                                             std::span<const std::uint8_t> bytes,
                                                             const Escritura& como = {});

// The same for a file whose directory is the root: `destino`'s parent.
platform::record::Result<void, std::string> escribir_atomico(const std::filesystem::path& destino,
                                                             std::span<const std::uint8_t> bytes,
                                                             Acceso acceso = Acceso::Comun);

// Creates the root with its missing ancestors, then the directory `relativa` below it, one
// component at a time and never through a link. An existing directory is left as it is.
platform::record::Result<void, std::string> crear_directorio(const std::filesystem::path& raiz,
                                                             const std::filesystem::path& relativa,
                                                             Acceso acceso = Acceso::Comun);

// Creates `dir` with its missing ancestors, following links: for a root.
platform::record::Result<void, std::string> crear_directorio(const std::filesystem::path& dir,
                                                             Acceso acceso = Acceso::Comun);

// Removes `raiz`/`relativa` (a file or a link, never what a link points to); a missing file is
// no error.
platform::record::Result<void, std::string> borrar(const std::filesystem::path& raiz,
                                                   const std::filesystem::path& relativa);

// A file descriptor, closed on every path out.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            cerrar();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { cerrar(); }
    int get() const { return fd_; }
    int soltar() { return std::exchange(fd_, -1); }
    // Closes now and reports the close's own failure.
    int cerrar();

  private:
    int fd_ = -1;
};

// An exclusive advisory lock (flock) on a directory, released when destroyed (closing the last
// descriptor releases it) or when the process ends, however it ends.
class Cerrojo {
  public:
    Cerrojo() = default;
    bool tomado() const { return fd_.get() >= 0; }

  private:
    friend platform::record::Result<Cerrojo, FalloLectura> bloquear(const std::filesystem::path&,
                                                                    std::chrono::milliseconds);
    explicit Cerrojo(Fd fd) : fd_(std::move(fd)) {}
    Fd fd_;
};

// Takes the lock on the directory `dir` itself (links followed: the place the user chose),
// waiting at most `espera` for whoever holds it. Two opens of one directory exclude each other
// even within one process. The lock is on the directory `dir` names when it is taken: one
// replaced while this waited (renamed over, removed) is opened again. A missing directory is
// `NoExiste`; a wait that runs out says so.
platform::record::Result<Cerrojo, FalloLectura> bloquear(const std::filesystem::path& dir,
                                                         std::chrono::milliseconds espera);

// A plain name: not empty, not "." or "..", no '/', '\\', NUL or other control character.
bool es_nombre_llano(std::string_view nombre);
// The same check with its Spanish refusal naming what the name is for (e.g. "el alias").
platform::record::Result<void, std::string> exigir_nombre_llano(std::string_view que,
                                                                std::string_view nombre);

namespace prueba {
// For tests of crash safety: when set, the write of a file whose target makes it return true
// fails after the temporary file is written and before the rename. Null disables it.
using FalloAntesDeRenombrar = bool (*)(const std::filesystem::path& destino);
void fijar_fallo_antes_de_renombrar(FalloAntesDeRenombrar fallo);
// For tests of durability: every flush of the atomic write (the temporary file before its
// rename, the directory after it) goes through this in place of fsync(2). Null restores it.
using Sincronizar = int (*)(int fd);
void fijar_sincronizar(Sincronizar sincronizar);
// For tests of the lock: called each time `bloquear` finds the lock of `dir` held by someone
// else, before it waits. Null disables it.
using AlEsperarCerrojo = void (*)(const std::filesystem::path& dir);
void fijar_al_esperar_cerrojo(AlEsperarCerrojo f);
}  // namespace prueba

}  // namespace platform::archivo
