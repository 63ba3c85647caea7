#pragma once
// What every harness shares: the input as bytes or text, and the checks whose failure is a
// finding (a decoded record that does not encode back to bytes that decode to it again).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace fuzz {

using Entrada = std::span<const std::uint8_t>;

inline std::string_view texto(Entrada e) {
    return {reinterpret_cast<const char*>(e.data()), e.size()};
}

// A broken invariant stops the run so that libFuzzer keeps the input.
[[noreturn]] inline void fallo(const char* que) {
    std::fprintf(stderr, "invariante rota: %s\n", que);
    std::abort();
}

inline void exigir(bool ok, const char* que) {
    if (!ok) fallo(que);
}

// decode -> encode -> decode -> encode gives the same bytes twice: whatever a reader accepts,
// the writer writes in a form the reader takes back unchanged.
template <class Leer, class Escribir>
void ida_y_vuelta(Entrada e, Leer leer, Escribir escribir, const char* que) {
    auto primero = leer(e);
    if (!primero) return;
    auto a = escribir(*primero);
    if (!a) fallo(que);
    auto segundo = leer(std::span<const std::uint8_t>(*a));
    if (!segundo) fallo(que);
    auto b = escribir(*segundo);
    if (!b || *a != *b) fallo(que);
}

}  // namespace fuzz

// Each harness defines these two, as libFuzzer expects.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano);

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>

namespace fuzz {

// A private directory for harnesses that read files, made once and removed at exit.
inline const std::filesystem::path& dir_temporal() {
    static const std::filesystem::path dir = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string plantilla = std::string(base) + "/velmora-fuzz-XXXXXX";
        if (!mkdtemp(plantilla.data())) fallo("mkdtemp");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir_temporal(), ec);
        });
        return std::filesystem::path(plantilla);
    }();
    return dir;
}

inline void escribir_archivo(const std::filesystem::path& p, Entrada e) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(e.data()), static_cast<std::streamsize>(e.size()));
    if (!out) fallo("escribir archivo");
}

}  // namespace fuzz
