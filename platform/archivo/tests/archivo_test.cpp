// The bounded read, the walk that never follows a linked directory, and the atomic write with
// its exclusive temporary file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform_archivo/archivo.hpp"

namespace {

namespace fs = std::filesystem;
namespace ar = platform::archivo;
using Tipo = ar::FalloLectura::Tipo;

class Archivo : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "archivo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        raiz = plantilla;
        fs::create_directories(raiz / "r" / "sub");
        fs::create_directories(raiz / "fuera");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(raiz, ec);
    }
    static void poner(const fs::path& p, const std::string& t) {
        std::ofstream(p, std::ios::binary) << t;
    }
    static std::string ver(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    fs::path raiz;
};

TEST_F(Archivo, LaLecturaTomaSoloArchivosRegularesYAcotados) {
    const fs::path r = raiz / "r";
    poner(r / "sub" / "bien", "hola");
    ASSERT_EQ(::mkfifo((r / "sub" / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", r / "sub" / "cero");
    fs::create_directory(r / "sub" / "dir");
    poner(raiz / "fuera" / "x", "de fuera");
    fs::create_symlink(raiz / "fuera" / "x", r / "sub" / "enlace");
    fs::create_directory_symlink(raiz / "fuera", r / "otro");

    struct Caso {
        fs::path rel;
        std::size_t maximo;
        ar::EnlaceFinal enlace;
        std::optional<Tipo> fallo;  // none: read
        std::string texto;          // what the error says after the path
    };
    const Caso casos[] = {
        {"sub/bien", 4, ar::EnlaceFinal::Rechazar, std::nullopt, ""},
        {"sub/bien", 3, ar::EnlaceFinal::Rechazar, Tipo::Grande, "sub/bien: pasa de 3 bytes"},
        {"sub/nada", 9, ar::EnlaceFinal::Rechazar, Tipo::NoExiste, "sub/nada: no existe"},
        {"nada/x", 9, ar::EnlaceFinal::Rechazar, Tipo::NoExiste, "nada: no existe"},
        {"sub/fifo", 9, ar::EnlaceFinal::Rechazar, Tipo::NoRegular,
         "sub/fifo: no es un archivo regular (es una FIFO)"},
        {"sub/dir", 9, ar::EnlaceFinal::Rechazar, Tipo::NoRegular,
         "sub/dir: no es un archivo regular (es un directorio)"},
        {"sub/cero", 9, ar::EnlaceFinal::Rechazar, Tipo::Enlace,
         "sub/cero: es un enlace simbólico y no se sigue"},
        {"sub/cero", 9, ar::EnlaceFinal::Seguir, Tipo::NoRegular,
         "sub/cero: no es un archivo regular (es un dispositivo)"},
        {"sub/enlace", 9, ar::EnlaceFinal::Seguir, std::nullopt, ""},
        {"otro/x", 99, ar::EnlaceFinal::Seguir, Tipo::Enlace,
         "otro: es un enlace simbólico y no se sigue"},
        {"sub/bien/x", 9, ar::EnlaceFinal::Rechazar, Tipo::NoRegular,
         "sub/bien: no es un directorio (es un archivo)"},
        {"../fuera/x", 99, ar::EnlaceFinal::Seguir, Tipo::Sistema, "..: nombre no admitido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.rel.string());
        auto b = ar::leer(r, c.rel, c.maximo, c.enlace);
        if (!c.fallo) {
            ASSERT_TRUE(b) << b.error().texto;
            continue;
        }
        ASSERT_FALSE(b);
        EXPECT_EQ(b.error().tipo, *c.fallo);
        EXPECT_EQ(b.error().texto, (r / c.texto.substr(0, c.texto.find(": "))).string() +
                                       c.texto.substr(c.texto.find(": ")));
    }
    // Through a link a directory is still listed as nothing.
    EXPECT_FALSE(ar::listar(r, "otro"));
    EXPECT_EQ(ar::listar(r, "sub")->size(), 5u);
    EXPECT_TRUE(ar::ausente(r, "sub/nada"));
    EXPECT_TRUE(ar::ausente(r, "nada/x"));
    EXPECT_FALSE(ar::ausente(r, "otro/nada"));
    EXPECT_FALSE(ar::ausente(r, "sub/fifo"));
}

TEST_F(Archivo, LaEscrituraNoSigueDirectoriosEnlazadosNiTemporalesPlantados) {
    const fs::path r = raiz / "r";
    fs::create_directory_symlink(raiz / "fuera", r / "otro");
    auto mal = ar::escribir_atomico(r, "otro/x", std::vector<std::uint8_t>{1});
    ASSERT_FALSE(mal);
    EXPECT_EQ(mal.error(), (r / "otro").string() + ": es un enlace simbólico y no se sigue");
    EXPECT_TRUE(fs::is_empty(raiz / "fuera"));

    // A fixed temporary name already taken by a link: the link goes, its target is untouched.
    poner(raiz / "fuera" / "trampa", "nada");
    fs::create_symlink(raiz / "fuera" / "trampa", r / "sub" / "s.json.tmp");
    ar::Escritura como;
    como.archivo = ar::Acceso::Secreto;
    como.temporal = "s.json.tmp";
    const std::string secreto = "{\"token\": \"t\"}";
    ASSERT_TRUE(ar::escribir_atomico(
        r, "sub/s.json",
        std::span(reinterpret_cast<const std::uint8_t*>(secreto.data()), secreto.size()), como));
    EXPECT_EQ(ver(raiz / "fuera" / "trampa"), "nada");
    EXPECT_EQ(ver(r / "sub" / "s.json"), secreto);
    EXPECT_EQ(fs::status(r / "sub" / "s.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(fs::symlink_status(r / "sub" / "s.json.tmp")));

    // Missing directories are made on the way, a secret one 0700; an empty root is ".".
    como = {};
    como.directorios = ar::Acceso::Secreto;
    ASSERT_TRUE(ar::escribir_atomico(r, "a/b/c", std::vector<std::uint8_t>{7}, como));
    EXPECT_EQ(fs::status(r / "a").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ar::leer(r, "a/b/c", 1)->at(0), 7);
    EXPECT_EQ(fs::directory_iterator(r / "a" / "b")->path().filename(), "c");  // nothing left
}

TEST_F(Archivo, LaEscrituraNoPasaDeLoQueSuLectorToma) {
    const fs::path r = raiz / "r";
    ar::Escritura como;
    como.maximo = 3;
    auto mal = ar::escribir_atomico(r, "nuevo/x", std::vector<std::uint8_t>{1, 2, 3, 4}, como);
    ASSERT_FALSE(mal);
    EXPECT_EQ(mal.error(), (r / "nuevo" / "x").string() +
                               ": 4 bytes pasan de 3, lo más que se lee; no se escribe");
    EXPECT_FALSE(fs::exists(r / "nuevo"));  // not even the directory
    ASSERT_TRUE(ar::escribir_atomico(r, "nuevo/x", std::vector<std::uint8_t>{1, 2, 3}, como));
    EXPECT_EQ(ar::leer(r, "nuevo/x", 3)->size(), 3u);
}

// What each flush was about: the kind of file and its inode.
struct Sincronizado {
    bool directorio;
    ino_t inodo;
};
std::mutex sincronizados_m;
std::vector<Sincronizado> sincronizados;
int fallar_sincronizar_archivo = 0;  // the errno a file's flush fails with; 0: none

int registrar_sincronizar(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    std::lock_guard<std::mutex> l(sincronizados_m);
    sincronizados.push_back({S_ISDIR(st.st_mode), st.st_ino});
    if (!S_ISDIR(st.st_mode) && fallar_sincronizar_archivo != 0) {
        errno = fallar_sincronizar_archivo;
        return -1;
    }
    return ::fsync(fd);
}

TEST_F(Archivo, LaEscrituraLlevaAlDiscoElArchivoYDespuesSuNombre) {
    struct Restaurar {
        ~Restaurar() {
            ar::prueba::fijar_sincronizar(nullptr);
            fallar_sincronizar_archivo = 0;
        }
    } restaurar;
    ar::prueba::fijar_sincronizar(registrar_sincronizar);
    sincronizados.clear();
    const fs::path r = raiz / "r";
    ASSERT_TRUE(ar::escribir_atomico(r, "sub/f", std::vector<std::uint8_t>{1, 2}));
    struct stat archivo {
    }, dir{};
    ASSERT_EQ(::stat((r / "sub" / "f").c_str(), &archivo), 0);
    ASSERT_EQ(::stat((r / "sub").c_str(), &dir), 0);
    // The file's bytes before the rename (the flushed inode is the one now named), then the
    // directory holding the new name.
    ASSERT_EQ(sincronizados.size(), 2u);
    EXPECT_FALSE(sincronizados[0].directorio);
    EXPECT_EQ(sincronizados[0].inodo, archivo.st_ino);
    EXPECT_TRUE(sincronizados[1].directorio);
    EXPECT_EQ(sincronizados[1].inodo, dir.st_ino);

    // A file whose bytes cannot be flushed never replaces the old one.
    fallar_sincronizar_archivo = EIO;
    sincronizados.clear();
    auto mal = ar::escribir_atomico(r, "sub/f", std::vector<std::uint8_t>{9});
    ASSERT_FALSE(mal);
    EXPECT_EQ(mal.error(), (r / "sub" / "f").string() + ": " + std::strerror(EIO));
    EXPECT_EQ(ver(r / "sub" / "f"), std::string("\x01\x02"));
    EXPECT_EQ(std::distance(fs::directory_iterator(r / "sub"), fs::directory_iterator()), 1);
    ASSERT_EQ(sincronizados.size(), 1u);
}

TEST_F(Archivo, UnCerrojoPorDirectorioConEsperaAcotada) {
    const fs::path r = raiz / "r";
    auto primero = ar::bloquear(r, std::chrono::milliseconds(0));
    ASSERT_TRUE(primero) << primero.error().texto;
    EXPECT_TRUE(primero->tomado());
    // A second open of the same directory, even in this process, waits and then gives up.
    auto segundo = ar::bloquear(r, std::chrono::milliseconds(30));
    ASSERT_FALSE(segundo);
    EXPECT_EQ(segundo.error().texto,
              r.string() + ": otro proceso lo tiene bloqueado desde hace más de 30 ms");
    // Another directory is another lock.
    EXPECT_TRUE(ar::bloquear(r / "sub", std::chrono::milliseconds(0)));
    // Released with its holder; moving it keeps it held.
    ar::Cerrojo movido = std::move(*primero);
    EXPECT_FALSE(ar::bloquear(r, std::chrono::milliseconds(0)));
    movido = ar::Cerrojo{};
    EXPECT_TRUE(ar::bloquear(r, std::chrono::milliseconds(0)));
    auto falta = ar::bloquear(r / "nada", std::chrono::milliseconds(0));
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error().tipo, Tipo::NoExiste);
}

// What the hook of the waiting lock does the first time the lock is found held.
std::function<void()> al_esperar;
void al_esperar_una_vez(const fs::path&) {
    if (auto f = std::exchange(al_esperar, nullptr)) f();
}

// The directory a store lives in can be replaced whole by a rename while someone waits for its
// lock: the lock then taken must be that of the directory the name gives now, or two holders
// (one on the old directory, one on the new) would both think they have the store alone.
TEST_F(Archivo, ElCerrojoEsDelDirectorioQueElNombreDaAlTomarlo) {
    struct Restaurar {
        ~Restaurar() {
            ar::prueba::fijar_al_esperar_cerrojo(nullptr);
            al_esperar = nullptr;
        }
    } restaurar;
    ar::prueba::fijar_al_esperar_cerrojo(al_esperar_una_vez);
    struct Caso {
        const char* nombre;
        // Replaces the directory `d` while the lock of the one it named is held.
        std::function<void(const fs::path& d)> cambiar;
        // Where the lock ends up held (relative to the test's root), or why it is not taken.
        std::optional<fs::path> tomado;
        std::optional<Tipo> fallo;
    };
    const Caso casos[] = {
        {"otro directorio renombrado encima",
         [](const fs::path& d) {
             fs::create_directory(d.parent_path() / "nuevo");
             ASSERT_EQ(::rename((d.parent_path() / "nuevo").c_str(), d.c_str()), 0);
         },
         "d", std::nullopt},
        {"un enlace a otro directorio",
         [](const fs::path& d) {
             fs::remove(d);
             fs::create_directory(d.parent_path() / "otro");
             fs::create_directory_symlink("otro", d);
         },
         "otro", std::nullopt},
        {"borrado", [](const fs::path& d) { fs::remove(d); }, std::nullopt, Tipo::NoExiste},
        {"un archivo",
         [](const fs::path& d) {
             fs::remove(d);
             poner(d, "x");
         },
         std::nullopt, Tipo::NoRegular},
    };
    int n = 0;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const fs::path base = raiz / ("c" + std::to_string(n++));
        const fs::path d = base / "d";
        fs::create_directories(d);
        std::optional<ar::Cerrojo> primero;
        auto tomado = ar::bloquear(d, std::chrono::milliseconds(0));
        ASSERT_TRUE(tomado) << tomado.error().texto;
        primero = std::move(*tomado);
        bool cambiado = false;
        al_esperar = [&] {
            caso.cambiar(d);
            primero.reset();  // the first holder is done with the directory it had
            cambiado = true;
        };
        auto segundo = ar::bloquear(d, std::chrono::seconds(60));
        ASSERT_TRUE(cambiado);
        if (caso.fallo) {
            ASSERT_FALSE(segundo) << "tomado";
            EXPECT_EQ(segundo.error().tipo, *caso.fallo) << segundo.error().texto;
            EXPECT_TRUE(segundo.error().texto.starts_with(d.string())) << segundo.error().texto;
            continue;
        }
        ASSERT_TRUE(segundo) << segundo.error().texto;
        // Held on what the name gives now: another open of it, or of what it links to, waits.
        for (const fs::path& p : {d, base / *caso.tomado}) {
            auto tercero = ar::bloquear(p, std::chrono::milliseconds(0));
            EXPECT_FALSE(tercero) << p;
        }
        *segundo = ar::Cerrojo{};
        EXPECT_TRUE(ar::bloquear(d, std::chrono::milliseconds(0)));
    }
}

}  // namespace
