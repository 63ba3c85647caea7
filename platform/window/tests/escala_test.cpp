// A window's scale factor is announced when it differs from the one last seen for it.
#include <gtest/gtest.h>

#include "platform_window/escala.hpp"

using namespace platform::window;

TEST(Escala, OnlyAChangedFactorIsAnnounced) {
    escala::Escalas e;
    e.conocer(1, 1.0);
    e.conocer(2, 2.0);
    struct Caso {
        WindowId ventana;
        double factor;
        std::optional<double> anuncio;
    };
    const Caso casos[] = {
        {1, 1.0, std::nullopt},  // the factor it was made with
        {1, 2.0, 2.0},           // moved to a denser monitor
        {1, 2.0, std::nullopt},  // a resize on that monitor
        {2, 2.0, std::nullopt},  // each window keeps its own
        {1, 1.5, 1.5},          {2, 1.0, 1.0},
        {7, 3.0, std::nullopt},  // never seen: nothing to compare with
        {7, 3.0, std::nullopt}, {7, 1.0, 1.0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << "ventana " << c.ventana << " factor " << c.factor);
        const auto a = e.observar(c.ventana, c.factor);
        EXPECT_EQ(a ? std::optional<double>(a->scale_factor) : std::nullopt, c.anuncio);
    }
}
