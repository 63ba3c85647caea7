// Each configuration file broken or replaced in every hostile way: loading ends at once,
// warns naming the file (or, for a change that still parses, shows it), saving never writes
// outside the configuration directory and never through a planted temporary name, and a save
// reported done reads back.
#include <algorithm>
#include <functional>
#include <memory>

#include "../src/interno.hpp"
#include "entorno.hpp"
#include "platform_json/json.hpp"
#include "support/hostil.hpp"

namespace zc = ziren_config;
namespace fs = std::filesystem;
using hostil::Caso;

namespace {

class ConfigHostil : public zc_test::ConfigDirTest {
  protected:
    void sembrar() {
        zc_test::write_file(dir / "config.json", R"({"lang": "en", "accent": "rojo"})");
        zc_test::write_file(dir / "context.json", R"({"accent": "verde"})");
        zc_test::write_file(dir / "credenciales.json", R"({"ai": {"llm": {"api_key": "k1"}}})");
    }
    // Whether a read or parse warning names the file.
    bool avisado(const std::string& archivo) {
        for (const auto& w : taken_warnings()) {
            if (w.message != "ziren-config: read failed" &&
                w.message != "ziren-config: parse failed")
                continue;
            for (const auto& [k, v] : w.fields)
                if (k == "path" && v.find(archivo) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(ConfigHostil, CadaArchivoRotoDeCadaManera) {
    sembrar();
    const zc::ZirenConfig sano = zc::ZirenConfig::load();
    ASSERT_EQ(sano.lang, "en");
    ASSERT_EQ(sano.accent, "verde");
    ASSERT_EQ(sano.ai.llm.api_key, "k1");
    const fs::path cfg = root / "cfg";

    for (const char* archivo : {"config.json", "context.json", "credenciales.json"}) {
        for (Caso c : hostil::TODOS) {
            // A linked configuration directory is the user's own choice, followed like any
            // link above the files (EnlacesDelUsuario below).
            if (c == Caso::PadreEnlazado) continue;
            SCOPED_TRACE(std::string(archivo) + " · " + hostil::nombre(c));
            fs::remove_all(cfg);
            fs::remove_all(root / "fuera");
            sembrar();
            {
                std::lock_guard lock(mutex);
                warnings.clear();
            }
            ASSERT_TRUE(hostil::romper(cfg, fs::path("ziren/config") / archivo, c,
                                       zc::detail::MAX_FILE, root / "fuera"));
            const auto afuera = hostil::foto(root / "fuera");

            auto leido = std::make_shared<zc::ZirenConfig>();
            ASSERT_TRUE(hostil::a_tiempo([leido] { *leido = zc::ZirenConfig::load(); },
                                         std::chrono::seconds(1)))
                << "la carga no volvió en 1 s";
            // A byte changed or cut away may leave good JSON (an unknown key, another value):
            // only a file that no longer parses has to be warned about.
            const bool sigue_siendo_json =
                hostil::suave(c) &&
                platform::json::parse(zc_test::read_text(dir / archivo)).has_value();
            if (!sigue_siendo_json) {
                EXPECT_TRUE(avisado(archivo));
            }
            ASSERT_TRUE(
                hostil::a_tiempo([] { (void)zc::ZirenConfig::load_layer(zc::ConfigLayer::User); },
                                 std::chrono::seconds(1)));

            zc::ZirenConfig nuevo;
            nuevo.lang = "fr";
            nuevo.ai.llm.api_key = "k2";
            if (auto guardado = nuevo.save()) {
                const auto vuelto = zc::ZirenConfig::load_layer(zc::ConfigLayer::User);
                ASSERT_TRUE(vuelto);
                EXPECT_EQ(vuelto->lang, "fr");
                EXPECT_EQ(
                    zc_test::read_text(dir / "credenciales.json").find("k2") != std::string::npos,
                    true);
            }
            EXPECT_EQ(hostil::foto(root / "fuera"), afuera) << "se escribió fuera";
        }
    }
}

TEST_F(ConfigHostil, EnlacesDelUsuarioSeSiguenYLosDeDentroSeReemplazan) {
    // A link above the configuration's files (the roaming folder, "ziren", "config", as a
    // dotfile manager makes them) is followed for reading and writing. A link in place of one
    // of the files may be read through, but a save replaces it and never writes through it.
    struct Caso {
        const char* que;
        // Builds the layout under root and returns the directory that really holds the files.
        std::function<fs::path(const fs::path& root)> armar;
        const char* enlace;  // what stays a link after the save, relative to root
        std::vector<const char*> fuera_intactos;  // files outside that a save must not touch
    };
    const std::vector<Caso> casos = {
        {"config enlazado",
         [](const fs::path& r) {
             fs::create_directories(r / "dotfiles" / "config");
             fs::create_directories(r / "cfg" / "ziren");
             fs::create_directory_symlink(r / "dotfiles" / "config", r / "cfg/ziren/config");
             return r / "dotfiles" / "config";
         },
         "cfg/ziren/config",
         {}},
        {"ziren enlazado, de forma relativa",
         [](const fs::path& r) {
             fs::create_directories(r / "dotfiles" / "ziren" / "config");
             fs::create_directories(r / "cfg");
             fs::create_directory_symlink("../dotfiles/ziren", r / "cfg/ziren");
             return r / "dotfiles" / "ziren" / "config";
         },
         "cfg/ziren",
         {}},
        {"carpeta de configuración enlazada",
         [](const fs::path& r) {
             fs::create_directories(r / "real" / "ziren" / "config");
             fs::create_directory_symlink(r / "real", r / "cfg");
             return r / "real" / "ziren" / "config";
         },
         "cfg",
         {}},
        {"config.json enlazado a otro archivo",
         [](const fs::path& r) {
             const fs::path d = r / "cfg" / "ziren" / "config";
             fs::create_directories(d);
             zc_test::write_file(r / "fuera" / "config.json", R"({"lang": "eu"})");
             return d;
         },
         nullptr,
         {"config.json"}},
        {"credenciales.json enlazado a otro archivo",
         [](const fs::path& r) {
             const fs::path d = r / "cfg" / "ziren" / "config";
             fs::create_directories(d);
             zc_test::write_file(r / "fuera" / "credenciales.json",
                                 R"({"ai": {"llm": {"api_key": "k1"}}})");
             return d;
         },
         nullptr,
         {"credenciales.json"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        fs::remove_all(root / "cfg");
        fs::remove_all(root / "dotfiles");
        fs::remove_all(root / "real");
        fs::remove_all(root / "fuera");
        const fs::path real = c.armar(root);
        for (const char* f : {"config.json", "credenciales.json"}) {
            if (std::find_if(c.fuera_intactos.begin(), c.fuera_intactos.end(), [&](const char* x) {
                    return std::string(x) == f;
                }) != c.fuera_intactos.end()) {
                fs::create_symlink(root / "fuera" / f, real / f);
            } else if (std::string(f) == "config.json") {
                zc_test::write_file(real / f, R"({"lang": "eu"})");
            } else {
                zc_test::write_file(real / f, R"({"ai": {"llm": {"api_key": "k1"}}})");
            }
        }
        const auto afuera = hostil::foto(root / "fuera");
        {
            std::lock_guard lock(mutex);
            warnings.clear();
        }

        const zc::ZirenConfig leido = zc::ZirenConfig::load();
        EXPECT_EQ(leido.lang, "eu");
        EXPECT_EQ(leido.ai.llm.api_key, "k1");
        EXPECT_TRUE(taken_warnings().empty()) << taken_warnings().front().message;

        zc::ZirenConfig nuevo = leido;
        nuevo.lang = "fr";
        nuevo.ai.llm.api_key = "k2";
        const auto guardado = nuevo.save();
        ASSERT_TRUE(guardado) << guardado.error().display();
        EXPECT_EQ(zc::ZirenConfig::load().lang, "fr");
        EXPECT_EQ(zc::ZirenConfig::load().ai.llm.api_key, "k2");
        // The files landed in the directory that really holds them, as regular files.
        for (const char* f : {"config.json", "credenciales.json"})
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real / f))) << f;
        EXPECT_NE(zc_test::read_text(real / "config.json").find("fr"), std::string::npos);
        EXPECT_NE(zc_test::read_text(real / "credenciales.json").find("k2"), std::string::npos);
        if (c.enlace) {
            EXPECT_TRUE(fs::is_symlink(root / c.enlace));
        }
        EXPECT_EQ(hostil::foto(root / "fuera"), afuera) << "se escribió a través de un enlace";
    }
}

TEST_F(ConfigHostil, UnEnlaceEnElNombreTemporalNoRecibeLosSecretos) {
    fs::create_directories(dir);
    const fs::path trampa = root / "trampa";
    zc_test::write_file(trampa, "nada");
    fs::create_symlink(trampa, dir / "credenciales.json.tmp");
    fs::create_symlink(trampa, dir / "config.json.tmp");
    zc::ZirenConfig c;
    c.lang = "fr";
    c.ai.llm.api_key = "secreto";
    ASSERT_TRUE(c.save());
    EXPECT_EQ(zc_test::read_text(trampa), "nada");
    EXPECT_NE(zc_test::read_text(dir / "credenciales.json").find("secreto"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "credenciales.json")));
    EXPECT_EQ(zc::ZirenConfig::load().ai.llm.api_key, "secreto");
}

TEST_F(ConfigHostil, UnArchivoDeCapaEnlazadoAUnoRegularSeLee) {
    // Dotfile managers link the layer files into place.
    const fs::path real = root / "dotfiles" / "config.json";
    zc_test::write_file(real, R"({"lang": "eu"})");
    fs::create_directories(dir);
    fs::create_symlink(real, dir / "config.json");
    EXPECT_EQ(zc::ZirenConfig::load().lang, "eu");
}

}  // namespace
