#include <gtest/gtest.h>

#include "dastrel_mesa/cas.hpp"
#include "directorio.hpp"
#include "format/cable.hpp"
#include "platform_record/hex.hpp"

using namespace dastrel_mesa;
using Bytes = std::vector<std::uint8_t>;

namespace fs = std::filesystem;

namespace {

Bytes texto(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

class Cas : public prueba::ConDirectorio {};

}  // namespace

TEST_F(Cas, PathIsTheFullHexOfTheHash) {
    const auto h = format::cable::hash("x");
    EXPECT_EQ(cas::hex(h), platform::record::hex(h));
    EXPECT_EQ(cas::hex(h).size(), 64u);
    EXPECT_EQ(cas::ruta_de(dir, h), dir / "cas" / cas::hex(h));
}

TEST_F(Cas, StoreTwiceKeepsOneFileAndReadsBack) {
    const Bytes cuerpo = texto("acta de la asamblea");
    auto h1 = cas::guardar(dir, cuerpo);
    ASSERT_TRUE(h1) << h1.error();
    EXPECT_EQ(*h1, format::cable::hash(cuerpo));
    auto h2 = cas::guardar(dir, cuerpo);
    ASSERT_TRUE(h2);
    EXPECT_EQ(*h1, *h2);
    EXPECT_EQ(contar(dir / "cas"), 1);
    EXPECT_TRUE(cas::existe(dir, *h1));
    EXPECT_EQ(*cas::leer(dir, *h1), cuerpo);
    // The desk directory it created is private; the store itself is not secret.
    EXPECT_EQ(permisos(dir), 0700u);
    EXPECT_EQ(permisos(cas::ruta_de(dir, *h1)), 0644u);
}

TEST_F(Cas, EmptyBody) {
    auto h = cas::guardar(dir, Bytes{});
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, format::cable::hash(std::string_view{}));
    EXPECT_TRUE(cas::leer(dir, *h)->empty());
}

TEST_F(Cas, OccupiedPathIsNotRepairedAndReadsAsCorrupt) {
    const Bytes cuerpo = texto("original");
    const auto h = format::cable::hash(cuerpo);
    escribir(cas::ruta_de(dir, h), texto("otra cosa"));
    auto r = cas::guardar(dir, cuerpo);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, h);
    EXPECT_EQ(leer(cas::ruta_de(dir, h)), texto("otra cosa"));
    auto l = cas::leer(dir, h);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error(), "CAS CORRUPTO: el blob " + cas::hex(h).substr(0, 16) +
                             " no reconstruye su hash — el contenido fue alterado");
}

TEST_F(Cas, MissingBodyAndDirectoryAtThePath) {
    const auto h = format::cable::hash("nadie lo guardó");
    EXPECT_FALSE(cas::existe(dir, h));
    auto l = cas::leer(dir, h);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error(),
              "el contenido " + cas::hex(h).substr(0, 16) + " no está en el CAS del registro");

    fs::create_directories(cas::ruta_de(dir, h));
    EXPECT_TRUE(cas::existe(dir, h));
    EXPECT_TRUE(cas::guardar(dir, texto("nadie lo guardó")));
    EXPECT_FALSE(cas::leer(dir, h));
}

TEST_F(Cas, UnwritableDirectoryReportsTheSystemText) {
    escribir(dir, texto("un archivo donde va el directorio"));
    auto r = cas::guardar(dir, texto("x"));
    ASSERT_FALSE(r);
    // The store's directory cannot be made: the text names it and says why.
    EXPECT_TRUE(r.error().starts_with(dir.string())) << r.error();
    EXPECT_TRUE(r.error().ends_with(dir.string() + ": existe y no es un directorio")) << r.error();
    EXPECT_FALSE(cas::existe(dir, format::cable::hash("x")));
}

// The writer refuses exactly what the reader would refuse: a body over 64 MiB, even one whose
// file is already there.
TEST_F(Cas, ABodyTheReaderRefusesIsNotStored) {
    const std::size_t maximo = std::size_t{64} << 20;
    const Bytes grande(maximo + 1, 0x5a);
    const auto h = format::cable::hash(grande);
    auto r = cas::guardar(dir, grande);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), cas::ruta_de(dir, h).string() + ": " + std::to_string(maximo + 1) +
                             " bytes pasan de " + std::to_string(maximo) +
                             ", lo más que se lee; no se escribe");
    EXPECT_FALSE(fs::exists(cas::ruta_de(dir, h)));
    // The same file put there by hand: the reader refuses it, and so does the writer.
    fs::create_directories(dir / "cas");
    {
        std::ofstream f(cas::ruta_de(dir, h), std::ios::binary);
        f.write(reinterpret_cast<const char*>(grande.data()),
                static_cast<std::streamsize>(grande.size()));
    }
    EXPECT_FALSE(cas::leer(dir, h));
    EXPECT_FALSE(cas::guardar(dir, grande));
}
