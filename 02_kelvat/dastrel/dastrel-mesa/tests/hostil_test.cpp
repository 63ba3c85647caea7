// Every file of the desk directory broken or replaced in every hostile way: its reads end at
// once with an error that names the file (or, for a change that still decodes, show it), its
// writes never land outside the desk, and no write reports success unless it reads back.
#include <gtest/gtest.h>

#include <memory>

#include "../src/archivo.hpp"
#include "dastrel_core/registro.hpp"
#include "dastrel_mesa/cas.hpp"
#include "dastrel_mesa/persist.hpp"
#include "directorio.hpp"
#include "platform_record/hex.hpp"
#include "support/hostil.hpp"

namespace {

using namespace dastrel_mesa;
using hostil::Caso;
using prueba::b32;
namespace fs = std::filesystem;

dastrel_core::Registro ejemplo() {
    auto r = dastrel_core::Registro::nuevo("mesa-de-partes", persist::SemillaCadena(b32(1)));
    const auto oficial = dastrel_core::Par::from_seed(b32(2));
    r.delegar(oficial.public_key(), 0, dastrel_core::tipos::SIN_FIN);
    r.asentar(oficial, {"mesa-de-partes", "ingreso", b32(7), 1783000000u, {}, {}, {}});
    return r;
}

// What reading one kind of file gives: an error text, or what it read.
using Lectura = std::function<std::optional<std::string>(const fs::path& dir)>;

struct Clase {
    std::string nombre;
    fs::path relativa;
    std::size_t maximo;
    std::string marca;  // what an error about it must contain
    Lectura leer;       // none when the read succeeded
};

class MesaHostil : public prueba::ConDirectorio {};

TEST_F(MesaHostil, CadaArchivoRotoDeCadaManera) {
    const std::vector<std::uint8_t> cuerpo = {'a', 'c', 't', 'a'};
    const auto h = *cas::guardar(dir, cuerpo);
    ASSERT_TRUE(persist::guardar_registro(dir, persist::SemillaCadena(b32(1)), ejemplo()));
    prueba::ConDirectorio::escribir(dir / "claves" / "ofi.seed", std::vector<std::uint8_t>(32, 5));
    const fs::path modelo = raiz / "modelo";
    fs::copy(dir, modelo, fs::copy_options::recursive);

    const std::string hx = cas::hex(h);
    const std::vector<Clase> clases = {
        {"estado", persist::NOMBRE_ESTADO, archivo::MAX_ESTADO, persist::NOMBRE_ESTADO,
         [](const fs::path& d) -> std::optional<std::string> {
             auto r = persist::cargar_registro(d);
             if (r && r->log() == ejemplo().log()) return std::nullopt;
             return r ? std::string("otro registro") : r.error();
         }},
        {"cuerpo", fs::path("cas") / hx, archivo::MAX_CUERPO, hx.substr(0, 16),
         [h, cuerpo](const fs::path& d) -> std::optional<std::string> {
             auto r = cas::leer(d, h);
             if (r && *r == cuerpo) return std::nullopt;
             return r ? std::string("otro cuerpo") : r.error();
         }},
        {"semilla", "claves/ofi.seed", archivo::MAX_SEMILLA, "ofi.seed",
         [](const fs::path& d) -> std::optional<std::string> {
             auto r = persist::leer_semilla_funcionario(d, "ofi");
             if (r && r->bytes() == b32(5)) return std::nullopt;
             return r ? std::string("otra semilla") : r.error();
         }},
    };

    for (const Clase& k : clases) {
        for (Caso c : hostil::TODOS) {
            SCOPED_TRACE(k.nombre + " · " + hostil::nombre(c));
            fs::remove_all(dir);
            fs::remove_all(raiz / "fuera");
            fs::copy(modelo, dir, fs::copy_options::recursive);
            if (!hostil::romper(dir, k.relativa, c, k.maximo, raiz / "fuera")) continue;
            const auto afuera = hostil::foto(raiz / "fuera");

            auto error = std::make_shared<std::optional<std::string>>();
            ASSERT_TRUE(hostil::a_tiempo([error, k, d = dir] { *error = k.leer(d); },
                                         std::chrono::seconds(1)))
                << "la lectura no volvió en 1 s";
            ASSERT_TRUE(error->has_value()) << "lo roto se leyó como sano";
            const std::string marca =
                c == Caso::PadreEnlazado ? k.relativa.parent_path().string() + ":" : k.marca;
            // A change that still decodes only has to be told apart from the sound file.
            if (!hostil::suave(c)) {
                EXPECT_NE((*error)->find(marca), std::string::npos) << **error;
            }

            // The officer list never lists a name its read refuses.
            for (const auto& [nombre, semilla] : persist::listar_funcionarios(dir))
                EXPECT_TRUE(persist::leer_semilla_funcionario(dir, nombre)) << nombre;

            // Writes: what they report done reads back, and nothing lands outside.
            const std::vector<std::uint8_t> nuevo = {'o', 't', 'r', 'o'};
            if (auto g = cas::guardar(dir, nuevo)) {
                EXPECT_EQ(cas::leer(dir, *g).value_or(archivo::Bytes{}), nuevo);
            }
            const auto r = ejemplo();
            if (persist::guardar_registro(dir, persist::SemillaCadena(b32(1)), r)) {
                auto vuelto = persist::cargar_registro(dir);
                ASSERT_TRUE(vuelto) << vuelto.error();
                EXPECT_EQ(vuelto->log(), r.log());
            }
            EXPECT_EQ(hostil::foto(raiz / "fuera"), afuera) << "se escribió fuera de la mesa";
        }
    }
}

TEST_F(MesaHostil, ElDirectorioDeTrabajoSeLeeYSeEscribe) {
    // An empty desk path is the working directory, for writing as for reading.
    const fs::path antes = fs::current_path();
    fs::create_directories(dir);
    fs::current_path(dir);
    const auto r = ejemplo();
    auto g = persist::guardar_registro("", persist::SemillaCadena(b32(1)), r);
    auto h = cas::guardar("", std::vector<std::uint8_t>{1, 2, 3});
    auto c = persist::cargar_registro("");
    fs::current_path(antes);
    ASSERT_TRUE(g) << g.error();
    ASSERT_TRUE(h) << h.error();
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->log(), r.log());
    EXPECT_TRUE(fs::is_regular_file(dir / persist::NOMBRE_ESTADO));
    EXPECT_TRUE(fs::is_regular_file(dir / "cas" / cas::hex(*h)));
}

TEST_F(MesaHostil, SoloSeListanLosFuncionariosQueSePuedenLeer) {
    for (const char* n : {"ana", "b\\c", "d\x01"})
        prueba::ConDirectorio::escribir(dir / "claves" / (std::string(n) + ".seed"),
                                        std::vector<std::uint8_t>(32, 9));
    const auto lista = persist::listar_funcionarios(dir);
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].first, "ana");
    for (const auto& [nombre, semilla] : lista)
        EXPECT_TRUE(persist::leer_semilla_funcionario(dir, nombre));
}

}  // namespace
