#pragma once
// The ways a file can be hostile or broken, for the tables of tests that the store, the
// ledger desk and the configuration run over every file they read.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hostil {

enum class Caso { Fifo, DevZero, Directorio, Grande, Truncado, ByteCambiado, PadreEnlazado };

inline constexpr Caso TODOS[] = {Caso::Fifo,         Caso::DevZero,  Caso::Directorio,
                                 Caso::Grande,       Caso::Truncado, Caso::ByteCambiado,
                                 Caso::PadreEnlazado};

const char* nombre(Caso c);

// A change that may still decode: then the damage must show another way.
inline bool suave(Caso c) {
    return c == Caso::Truncado || c == Caso::ByteCambiado;
}

// Breaks `raiz`/`relativa` as the case says. `maximo` is the largest size its format allows
// (a larger file is made sparse, costing no disk). For a linked parent, the file's directory
// is copied to `fuera`/<its relative path> and replaced by a link to the copy; false when the
// file has no directory of its own below `raiz`.
bool romper(const std::filesystem::path& raiz, const std::filesystem::path& relativa, Caso c,
            std::size_t maximo, const std::filesystem::path& fuera);

// Every entry below `dir` by relative path: a regular file by its bytes, anything else by its
// kind. Empty when `dir` does not exist.
std::map<std::string, std::string> foto(const std::filesystem::path& dir);

// Runs `f` on a thread of its own; false when it has not returned within `plazo` (the thread is
// left behind, so that a hang fails the test instead of stopping it).
bool a_tiempo(std::function<void()> f, std::chrono::milliseconds plazo);

}  // namespace hostil
