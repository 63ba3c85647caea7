// A window's scale factor is announced when it differs from the one last seen for it.
#include <gtest/gtest.h>

#include "platform_window/scale.hpp"

using namespace platform::window;

TEST(ScaleFactors, OnlyAChangedFactorIsAnnounced) {
    scale::ScaleFactors e;
    e.remember(1, 1.0);
    e.remember(2, 2.0);
    struct Case {
        WindowId window;
        double factor;
        std::optional<double> announced;
    };
    const Case cases[] = {
        {1, 1.0, std::nullopt},  // the factor it was made with
        {1, 2.0, 2.0},           // moved to a denser monitor
        {1, 2.0, std::nullopt},  // a resize on that monitor
        {2, 2.0, std::nullopt},  // each window keeps its own
        {1, 1.5, 1.5},          {2, 1.0, 1.0},
        {7, 3.0, std::nullopt},  // never seen: nothing to compare with
        {7, 3.0, std::nullopt}, {7, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ventana " << c.window << " factor " << c.factor);
        const auto a = e.observe(c.window, c.factor);
        EXPECT_EQ(a ? std::optional<double>(a->scale_factor) : std::nullopt, c.announced);
    }
}
