// The whole load of the window's model from a real sample store in which one file (chosen by
// the first byte) is replaced by the input; then opening a sealed envelope read from the
// input. The sample is written once and put back after every run.
#include <fstream>
#include <iterator>
#include <vector>

#include "comun.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace fs = std::filesystem;
namespace modelo = velmora_app_orvane::modelo;

namespace {

struct Archivo {
    fs::path ruta;
    std::vector<std::uint8_t> original;  // empty: the sample has no such file
    bool existia = false;
};

std::vector<Archivo>& archivos() {
    static std::vector<Archivo> a;
    return a;
}

fs::path muestra() { return fuzz::dir_temporal() / "muestra"; }

void reponer(const Archivo& a) {
    std::error_code ec;
    if (a.existia)
        fuzz::escribir_archivo(a.ruta, a.original);
    else
        fs::remove(a.ruta, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!velmora_muestra::escribir_muestra(muestra(), 1)) fuzz::fallo("muestra");
    const velmora_store::Almacen a{muestra()};
    const auto id = a.actual();
    if (!id) fuzz::fallo("muestra sin asamblea");
    const std::string hex = velmora_store::hex(*id);
    for (const fs::path& r :
         {a.ruta("constitucion.acta"), a.ruta("padron.pad"), a.ruta("actual"),
          a.ruta("asambleas") / hex, a.ruta("actas") / hex, a.ruta("libro.estado"),
          a.ruta("testigo.pc"), a.ruta("claves") / "ana.seed",
          a.ruta("secretos") / modelo::nombre_sobre(*id, "2", "ana")}) {
        Archivo f{r, {}, fs::is_regular_file(r)};
        if (f.existia) {
            std::ifstream in(r, std::ios::binary);
            f.original.assign(std::istreambuf_iterator<char>(in), {});
        }
        archivos().push_back(std::move(f));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    if (tamano == 0) return 0;
    const Archivo& elegido = archivos()[datos[0] % archivos().size()];
    fuzz::escribir_archivo(elegido.ruta, fuzz::Entrada(datos + 1, tamano - 1));
    (void)modelo::cargar_en(muestra(), modelo::PESTANA_LIBRO, std::string("ana"));
    (void)modelo::abrir_sobre(muestra(), "ana", "2");
    for (const auto& a : archivos()) reponer(a);
    return 0;
}
