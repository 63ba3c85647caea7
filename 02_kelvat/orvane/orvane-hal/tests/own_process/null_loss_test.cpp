// ORVANE_SIMULATE_DEVICE_LOSS set to a value that is not a positive number never trips.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support.hpp"
#include "orvane_hal/surface.hpp"

using namespace orvane_hal;

TEST(SimulatedLoss, ZeroOrNegativeNeverTrips) {
    setenv("ORVANE_SIMULATE_DEVICE_LOSS", LOSS_VALUE, 1);
    test_env::FakeInstalled f;
    test_env::Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    Hal hal = *Hal::new_inner().get();
    auto s = WinitSurface::create(hal, std::make_shared<platform::gpu::FakeWindow>(8, 8));
    ASSERT_TRUE(s);
    for (int n = 0; n < 12; ++n) EXPECT_TRUE(s->acquire()) << n;
}
