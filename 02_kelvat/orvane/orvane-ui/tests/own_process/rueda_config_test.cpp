// Seeding from the user's configuration file, and the watcher that follows its changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/rueda.hpp"
#include "ziren_config/config.hpp"

namespace fs = std::filesystem;

namespace {
void escribir(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}
}  // namespace

TEST(SeedWheel, FromTheConfigurationAndFollowingItsChanges) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-ui-rueda-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    const auto path = ziren_config::user_config_path();
    ASSERT_TRUE(path.has_value());
    escribir(*path, R"({"entrada": {"rueda_raton": "natural"}})");

    orvane_ui::rueda::sembrar_politica_rueda();
    EXPECT_EQ(orvane_entrada::politica_rueda(), (orvane_entrada::PoliticaRueda{true, false}));
    // The watcher is kept for the rest of the process.
    EXPECT_NE(orvane_ui::rueda::sembrar_politica_rueda::WATCHER, nullptr);

    escribir(*path, R"({"entrada": {"rueda_raton": "clasico", "rueda_touchpad": "natural"}})");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (orvane_entrada::politica_rueda() != orvane_entrada::PoliticaRueda{false, true} &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(orvane_entrada::politica_rueda(), (orvane_entrada::PoliticaRueda{false, true}));

    // A second seeding does nothing, even with a session that would clear the flags.
    setenv("XDG_CURRENT_DESKTOP", "ostik", 1);
    orvane_ui::rueda::sembrar_politica_rueda();
    EXPECT_EQ(orvane_entrada::politica_rueda(), (orvane_entrada::PoliticaRueda{false, true}));
    fs::remove_all(dir);
}
