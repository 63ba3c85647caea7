// A session that applies the wheel direction itself: seeding clears both flags without
// reading the configuration, and only the first call of the process does anything.
#include <gtest/gtest.h>

#include <cstdlib>

#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/rueda.hpp"

TEST(SeedWheel, OstikSessionClearsTheFlagsOnce) {
    setenv("XDG_CURRENT_DESKTOP", "gnome: OSTIK ", 1);
    // A configuration folder that does not exist: reading it would not be noticed, but
    // watching it would fail; neither may happen.
    setenv("XDG_CONFIG_HOME", "/nonexistent/orvane-ui-prueba", 1);
    orvane_entrada::fijar_politica_rueda(true, true);
    orvane_ui::rueda::sembrar_politica_rueda();
    EXPECT_EQ(orvane_entrada::politica_rueda(), (orvane_entrada::PoliticaRueda{false, false}));
    EXPECT_EQ(orvane_ui::rueda::sembrar_politica_rueda::WATCHER, nullptr);  // nothing watched

    orvane_entrada::fijar_politica_rueda(true, false);
    orvane_ui::rueda::sembrar_politica_rueda();
    EXPECT_EQ(orvane_entrada::politica_rueda(), (orvane_entrada::PoliticaRueda{true, false}));
}
