// Each configuration file broken or replaced in every hostile way: loading ends at once,
// warns naming the file (or, for a change that still parses, shows it), saving never writes
// outside the configuration directory and never through a planted temporary name, and a save
// reported done reads back.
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
