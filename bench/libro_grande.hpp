// A community whose book holds 10,000 entered minutes (the sample of `velmora_muestra
// --asientos 10000`), written once into a temporary folder for the benchmarks that read it:
// as written, and a copy whose witness file holds a head over the whole book, so that every
// entry has its receipt.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dastrel_core/tipos.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"
#include "velmora_store/escritura.hpp"

namespace bench_util {

inline constexpr std::uint64_t ASIENTOS = 10000;

struct LibroGrande {
    std::filesystem::path raiz;
    std::filesystem::path sin_testigo;
    std::filesystem::path con_testigo;
    bool listo = false;

    LibroGrande() {
        namespace fs = std::filesystem;
        std::string plantilla = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(plantilla.data())) return;
        raiz = plantilla;
        sin_testigo = raiz / "sin-testigo";
        con_testigo = raiz / "con-testigo";
        if (!velmora_muestra::escribir_muestra(sin_testigo, ASIENTOS)) return;
        std::error_code ec;
        fs::copy(sin_testigo, con_testigo, fs::copy_options::recursive, ec);
        if (ec) return;
        velmora_store::Almacen almacen{con_testigo};
        auto libro = almacen.libro();
        if (!libro) return;
        const auto bytes = dastrel_core::tipos::serializar_cabezas(
            std::vector{libro->anclar(velmora_muestra::CERRADA_EN + ASIENTOS)});
        if (!velmora_store::escribir_atomico(almacen.ruta("testigo.pc"), bytes)) return;
        listo = true;
    }
    ~LibroGrande() {
        std::error_code ec;
        if (!raiz.empty()) std::filesystem::remove_all(raiz, ec);
    }
    LibroGrande(const LibroGrande&) = delete;
    LibroGrande& operator=(const LibroGrande&) = delete;
};

}  // namespace bench_util
