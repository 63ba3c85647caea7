/*
 * Gives each store test a fresh temporary directory with a store opened on it, plus helpers to
 * read, write, snapshot and check the modes of what the store leaves there, and a fixed
 * three-member community. Seeds come from hashing a fixed prefix plus a name, so keys and
 * identities repeat across runs.
 */
#pragma once
// A fresh temporary store directory per test, and a small community to fill it with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "format/cable.hpp"
#include "keloma_core/identity.hpp"
#include "keloma_vastry/constitucion.hpp"
#include "velmora_store/almacen.hpp"

namespace banco {

namespace fs = std::filesystem;
using keloma_core::identity::Identity;
using keloma_core::identity::Keypair;

// The same name always gives the same 32 bytes, so a test can rebuild a member's seed without
// reading the store.
inline std::array<std::uint8_t, 32> semilla(const std::string& nombre) {
    return format::cable::hash("prueba-almacen/" + nombre);
}

class DirTemporal : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "velmora-almacen-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the buffer itself becomes the unique path; a
        // null result stops the test before any store exists.
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        dir = plantilla;
        almacen = velmora_store::Almacen{dir};
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(dir, ec);
    }

    static std::vector<std::uint8_t> leer(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static void escribir(const fs::path& p, const std::vector<std::uint8_t>& b) {
        // Parents are made first, so tests can plant files in subdirectories the store has not
        // created.
        fs::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Every entry under `dir` by relative path, with a file's bytes.
    static std::map<std::string, std::vector<std::uint8_t>> contenido(const fs::path& d) {
        std::map<std::string, std::vector<std::uint8_t>> out;
        for (const auto& e : fs::recursive_directory_iterator(d))
            out[fs::relative(e.path(), d).string()] =
                e.is_regular_file() ? leer(e.path()) : std::vector<std::uint8_t>{};
        return out;
    }
    static unsigned modo(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        // Keeps only permission and special bits, dropping file-type bits so the result compares
        // to plain octal such as 0600.
        return st.st_mode & 07777;
    }

    fs::path dir;
    velmora_store::Almacen almacen;
};

struct Comunidad {
    std::vector<Keypair> pares;
    std::vector<Identity> padron;
    keloma_vastry::Constitucion constitucion;

    Comunidad() {
        for (const char* n : {"ana", "beto", "caro"}) {
            pares.push_back(Keypair::from_seed(semilla(n)));
            padron.push_back(
                {keloma_core::identity::IdentityKind::Persona, pares.back().public_key(), n});
            constitucion.miembros.push_back(pares.back().identity_id());
        }
        constitucion.comunidad = Keypair::from_seed(semilla("comunidad")).identity_id();
        // With three members, a threshold of 2 means any two of ana, beto and caro suffice.
        constitucion.umbral_firma = 2;
        constitucion.umbral_enmienda = 2;
    }
};

}  // namespace banco
