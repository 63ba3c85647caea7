// Every file the store, the book and the application keep, broken or replaced in every way a
// hostile or unlucky disk can: a FIFO, a link to /dev/zero, a directory, a file larger than
// its format allows, a truncated file, a flipped byte, and the file's directory replaced by a
// link to a copy outside the store. For each: loading ends at once and names the file (or
// shows the damage), no action writes outside the store, and no action reports success while
// its change cannot be read back.
#include <chrono>
#include <functional>
#include <memory>

#include "../src/modelo_interno.hpp"
#include "comun.hpp"
#include "support/hostil.hpp"

namespace {

using namespace prueba_modelo;
using namespace velmora_app_orvane::modelo;
using hostil::Caso;

struct Clase {
    std::string nombre;
    fs::path relativa;     // below the store
    std::size_t maximo;    // the largest size its format allows
    std::string marca;     // what an error about it must contain
    bool se_carga = true;  // read when the model loads
};

// What the actions change, read straight from the store: each success must show here.
// A count that cannot be read back is none.
using Cuenta = std::optional<std::size_t>;
struct Huella {
    Cuenta asistencias, sufragios, compromisos, aperturas, firmas, entradas;
};

Huella huella(const fs::path& dir) {
    velmora_store::Almacen a{dir};
    Huella h;
    auto id = a.actual();
    if (!id) return h;
    if (auto asamblea = a.asamblea(*id)) {
        h.asistencias = asamblea->asistencia.sigs.size();
        h.sufragios = h.compromisos = h.aperturas = 0;
        for (const auto& d : asamblea->deliberaciones) {
            if (const auto* ab = d.votacion.abierta()) *h.sufragios += ab->sufragios.size();
            if (const auto* s = d.votacion.secreta()) {
                *h.compromisos += s->compromisos.size();
                *h.aperturas += s->aperturas.size();
            }
        }
    }
    if (auto acta = a.acta(*id)) h.firmas = acta->firmas.sigs.size();
    if (auto libro = a.libro()) h.entradas = libro->longitud();
    return h;
}

bool uno_mas(const Cuenta& antes, const Cuenta& despues) {
    return antes && despues && *despues == *antes + 1;
}

struct Accion {
    std::string nombre;
    std::function<Resultado<void>(const fs::path&)> hacer;
    // Whether the change shows, comparing what was before with what is after.
    std::function<bool(const Huella& antes, const Huella& despues)> se_ve;
};

const std::vector<Accion>& acciones() {
    static const std::vector<Accion> lista = {
        {"asistir", [](const fs::path& d) { return asistir(d, "caro"); },
         [](const Huella& a, const Huella& b) { return uno_mas(a.asistencias, b.asistencias); }},
        {"votar a mano alzada", [](const fs::path& d) { return votar(d, "caro", "1", 0); },
         [](const Huella& a, const Huella& b) { return uno_mas(a.sufragios, b.sufragios); }},
        {"votar en sobre", [](const fs::path& d) { return votar(d, "ana", "2", 1); },
         [](const Huella& a, const Huella& b) { return uno_mas(a.compromisos, b.compromisos); }},
        {"abrir sobre", [](const fs::path& d) { return abrir_sobre(d, "caro", "2"); },
         [](const Huella& a, const Huella& b) { return uno_mas(a.aperturas, b.aperturas); }},
        {"firmar", [](const fs::path& d) { return firmar(d, "caro"); },
         [](const Huella& a, const Huella& b) { return uno_mas(a.firmas, b.firmas); }},
        {"asentar", [](const fs::path& d) { return asentar(d, "beto"); },
         [](const Huella& a, const Huella& b) { return uno_mas(a.entradas, b.entradas); }},
        {"cerrar", [](const fs::path& d) { return cerrar(d, 0); },
         [](const Huella&, const Huella& b) { return b.firmas == std::size_t{0}; }},
    };
    return lista;
}

class Hostil : public ConTemporal {
  protected:
    // The community after a full meeting: caro voted by envelope, the minutes were signed by
    // ana and beto and entered in the book by ana.
    static void SetUpTestSuite() {
        std::string plantilla = (fs::temp_directory_path() / "velmora-hostil-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        base_ = plantilla;
        const fs::path d = base_ / "v";
        ASSERT_TRUE(velmora_muestra::escribir_muestra(d, 0).has_value());
        for (const char* a : {"ana", "beto"}) ASSERT_TRUE(asistir(d, a).has_value());
        ASSERT_TRUE(votar(d, "caro", "2", 0).has_value());
        ASSERT_TRUE(cerrar(d, 0).has_value());
        for (const char* a : {"ana", "beto"}) ASSERT_TRUE(firmar(d, a).has_value());
        ASSERT_TRUE(asentar(d, "ana").has_value());
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // A fresh copy of the community under `raiz/v`.
    fs::path copia() {
        const fs::path d = raiz / "v";
        fs::copy(base_ / "v", d, fs::copy_options::recursive);
        return d;
    }

    std::vector<Clase> clases(const fs::path& d) {
        velmora_store::Almacen a{d};
        const auto id = *a.actual();
        const std::string h = velmora_store::hex(id);
        const auto asamblea = *a.asamblea(id);
        const std::string p1 = velmora_store::hex(asamblea.deliberaciones[0].propuesta);
        std::string sobre;
        for (const auto& e : fs::directory_iterator(d / "secretos"))
            sobre = e.path().filename().string();
        return {
            {"constitucion", "constitucion.acta", velmora_store::MAX_REGISTRO, "constitucion.acta"},
            {"padron", "padron.pad", velmora_store::MAX_REGISTRO, "padron.pad"},
            {"actual", "actual", velmora_store::MAX_ACTUAL, "actual"},
            {"asamblea", fs::path("asambleas") / h, velmora_store::MAX_REGISTRO, "asambleas/" + h},
            {"acta", fs::path("actas") / h, velmora_store::MAX_REGISTRO, "actas/" + h},
            {"cuerpo", fs::path("cas") / p1, velmora_store::MAX_CUERPO, p1.substr(0, 12)},
            {"libro", "libro.estado", velmora_store::MAX_LIBRO, "libro.estado"},
            {"semilla", "claves/ana.seed", velmora_store::MAX_SEMILLA, "ana.seed"},
            {"testigo", "testigo.pc", MAX_TESTIGO, "testigo.pc"},
            {"sobre", fs::path("secretos") / sobre, 33, sobre, false},
        };
    }

    static inline fs::path base_;
};

TEST_F(Hostil, CadaArchivoRotoDeCadaManera) {
    const fs::path limpio = copia();
    const Modelo sano = cargar_en(limpio, 2, std::nullopt);
    ASSERT_EQ(sano.estado, "");
    ASSERT_TRUE(sano.libro_verde && sano.acta_asentada && sano.hay_testigos);
    const auto clases_ = clases(limpio);
    fs::remove_all(limpio);

    for (const Clase& k : clases_) {
        for (Caso c : hostil::TODOS) {
            SCOPED_TRACE(k.nombre + " · " + hostil::nombre(c));
            const fs::path d = copia();
            if (!hostil::romper(d, k.relativa, c, k.maximo, raiz / "fuera")) {
                fs::remove_all(raiz / "v");
                continue;
            }
            const auto afuera = hostil::foto(raiz / "fuera");

            auto m = std::make_shared<Modelo>();
            ASSERT_TRUE(hostil::a_tiempo([m, d] { *m = cargar_en(d, 2, std::nullopt); },
                                         std::chrono::seconds(1)))
                << "la carga no volvió en 1 s";
            if (k.se_carga) {
                // A linked directory is named itself.
                const std::string marca =
                    c == Caso::PadreEnlazado ? k.relativa.parent_path().string() + ":" : k.marca;
                const bool nombra = m->estado.find(marca) != std::string::npos;
                // A byte changed or cut away may still decode; then the damage must show.
                EXPECT_TRUE(nombra || (hostil::suave(c) && !(*m == sano)))
                    << "estado: «" << m->estado << "»";
            }

            for (const Accion& a : acciones()) {
                const auto antes = huella(d);
                const auto r = a.hacer(d);
                if (!r) continue;
                EXPECT_TRUE(a.se_ve(antes, huella(d)))
                    << a.nombre << " dijo que sí y su cambio no se lee";
            }
            EXPECT_EQ(hostil::foto(raiz / "fuera"), afuera) << "se escribió fuera del vastry";
            std::error_code ec;
            fs::remove_all(raiz / "v", ec);
            fs::remove_all(raiz / "fuera", ec);
        }
    }
}

}  // namespace
