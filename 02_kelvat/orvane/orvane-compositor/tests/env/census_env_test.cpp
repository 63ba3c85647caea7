// The census switch is read once per process: its own executable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "orvane_compositor/census.hpp"

using orvane_compositor::render::medicion::sonda_capas_activa;

TEST(CensusEnv, ReadOnceFromTheEnvironment) {
    ::setenv("ORVANE_DEBUG_CAPAS", "", 1);  // an empty value turns it on
    EXPECT_TRUE(sonda_capas_activa());
    ::setenv("ORVANE_DEBUG_CAPAS", "0", 1);
    EXPECT_TRUE(sonda_capas_activa());  // later changes have no effect
}
