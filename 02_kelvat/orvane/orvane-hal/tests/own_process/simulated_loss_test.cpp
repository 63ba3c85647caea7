// ORVANE_SIMULATE_DEVICE_LOSS is read once per process, at the first acquire: this program
// sets it to 3 before that and changes it afterwards.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../support.hpp"
#include "orvane_hal/surface.hpp"

using namespace orvane_hal;

TEST(SimulatedLoss, EveryThirdAcquireOfTheProcessIsLost) {
    setenv("ORVANE_SIMULATE_DEVICE_LOSS", " +3 ", 1);
    test_env::FakeInstalled f;
    test_env::Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    Hal hal = *Hal::new_inner().get();
    auto a = WinitSurface::create(hal, std::make_shared<platform::gpu::FakeWindow>(8, 8));
    auto b2 = WinitSurface::create(hal, std::make_shared<platform::gpu::FakeWindow>(8, 8));
    ASSERT_TRUE(a && b2);
    std::vector<int> losses;
    for (int n = 1; n <= 10; ++n) {
        if (n == 2) setenv("ORVANE_SIMULATE_DEVICE_LOSS", "1", 1);  // read already: no effect
        // The counter is shared by every surface of the process.
        auto r = (n % 2 ? *a : *b2).acquire();
        if (!r) {
            EXPECT_EQ(r.error(), SurfaceError::of(SurfaceError::Kind::DeviceLost));
            losses.push_back(n);
        }
    }
    EXPECT_EQ(losses, (std::vector<int>{3, 6, 9}));
    // The trip changes nothing else: the surface keeps working.
    EXPECT_FALSE(a->lost());
}
