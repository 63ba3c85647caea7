#pragma once
// A sample community in a fresh temporary directory for each test, and small helpers to look
// at what the actions left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace prueba_modelo {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ConTemporal : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "velmora-modelo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        raiz = plantilla;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(raiz, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(raiz, ec);
    }

    // A sample community under `raiz/nombre`; `asientos` > 0 closes, signs and enters it.
    fs::path muestra(const std::string& nombre = "v", std::uint64_t asientos = 0) {
        const fs::path dir = raiz / nombre;
        auto r = velmora_muestra::escribir_muestra(dir, asientos);
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
        return dir;
    }

    fs::path raiz;
};

// The whole file in one read (files of tens of MiB too); empty when it cannot be read.
inline Bytes leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::error_code ec;
    Bytes b(f ? static_cast<std::size_t>(fs::file_size(p, ec)) : 0);
    if (ec) return {};
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    b.resize(static_cast<std::size_t>(f.gcount()));
    return b;
}

inline void escribir(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Every file under `dir` by relative path, with its bytes.
inline std::map<std::string, Bytes> contenido(const fs::path& dir) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        out[fs::relative(e.path(), dir).string()] = leer(e.path());
    }
    return out;
}

inline unsigned modo(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

inline std::string texto_de(const velmora_app_orvane::modelo::Resultado<void>& r) {
    return r ? std::string("<ok>") : r.error();
}

inline velmora_core::Asamblea asamblea_actual(const fs::path& dir) {
    velmora_store::Almacen a{dir};
    auto id = a.actual();
    EXPECT_TRUE(id.has_value());
    auto asamblea = a.asamblea(*id);
    EXPECT_TRUE(asamblea.has_value());
    return std::move(*asamblea);
}

inline fs::path ruta_sobre(const fs::path& dir, const std::string& clave,
                           const std::string& alias) {
    velmora_store::Almacen a{dir};
    auto id = a.actual();
    EXPECT_TRUE(id.has_value());
    return dir / "secretos" / velmora_app_orvane::modelo::nombre_sobre(*id, clave, alias);
}

}  // namespace prueba_modelo
