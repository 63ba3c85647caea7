// The bounded read, the walk that never follows a linked directory, and the atomic write with
// its exclusive temporary file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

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

}  // namespace
