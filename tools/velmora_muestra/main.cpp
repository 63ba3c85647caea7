// velmora_muestra DIR [--asientos N] [--votados N]: writes a sample community store into DIR.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "velmora_muestra/muestra.hpp"

namespace {

constexpr const char* USO =
    "uso: velmora_muestra DIR [--asientos N] [--votados N]\n"
    "  escribe en DIR (que no debe existir o debe estar vacío) una comunidad de muestra:\n"
    "  tres miembros, una convocatoria con su orden del día y un libro abierto.\n"
    "  Si DIR tiene algo dentro o es un enlace simbólico, no lo toca y sale con 2.\n"
    "  --asientos N   además asienta N actas en el libro (N entero positivo, hasta 100000)\n"
    "  --votados N    pone N puntos del orden del día a votación (de 2 a 64; 2 si no se da)\n"
    "  -h, --help     muestra esta ayuda\n";

static_assert(velmora_muestra::MAX_ASIENTOS == 100000, "the usage text names the bound");

int uso_incorrecto() {
    std::fputs(USO, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::uint64_t asientos = 0;
    std::uint64_t votados = 2;
    // Options are read before anything is written, so a mistyped one never leaves a directory.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            std::fputs(USO, stdout);
            return 0;
        }
        if (std::strcmp(a, "--asientos") == 0) {
            if (i + 1 >= argc) return uso_incorrecto();
            const char* n = argv[++i];
            auto [fin, ec] = std::from_chars(n, n + std::strlen(n), asientos);
            if (ec != std::errc() || *fin != '\0' || asientos == 0) {
                std::fprintf(stderr,
                             "velmora_muestra: «%s» no es un número de asientos (un entero "
                             "positivo)\n",
                             n);
                return 2;
            }
            if (asientos > velmora_muestra::MAX_ASIENTOS) {
                std::fprintf(stderr, "velmora_muestra: %s\n",
                             velmora_muestra::texto_demasiados_asientos(asientos).c_str());
                return 2;
            }
        } else if (std::strcmp(a, "--votados") == 0) {
            if (i + 1 >= argc) return uso_incorrecto();
            const char* n = argv[++i];
            auto [fin, ec] = std::from_chars(n, n + std::strlen(n), votados);
            if (ec != std::errc() || *fin != '\0' || votados < 2 ||
                votados > velmora_muestra::MAX_VOTADOS) {
                std::fprintf(stderr,
                             "velmora_muestra: «%s» no es un número de puntos votados (de 2 a "
                             "64)\n",
                             n);
                return 2;
            }
        } else if (a[0] == '-') {
            std::fprintf(stderr, "velmora_muestra: opción desconocida «%s»\n", a);
            return uso_incorrecto();
        } else if (dir.empty()) {
            dir = a;
        } else {
            return uso_incorrecto();
        }
    }
    if (dir.empty()) return uso_incorrecto();
    // A directory the sample may not write into is refused like a wrong option: nothing done.
    auto destino = velmora_muestra::tomar_destino(dir);
    if (!destino) {
        std::fprintf(stderr, "velmora_muestra: %s\n", destino.error().c_str());
        return 2;
    }
    // A directory that stops being the one taken while the sample is written is refused too.
    auto r = velmora_muestra::escribir_muestra(std::move(*destino), asientos, votados);
    if (!r) {
        std::fprintf(stderr, "velmora_muestra: %s\n", r.error().texto.c_str());
        return r.error().tipo == velmora_muestra::Fallo::Tipo::Rechazo ? 2 : 1;
    }
    return 0;
}
