// Precise scrolling from the scroll valuators of the X input extension. Xvfb's pointers have no
// scroll valuators, so the devices and their events are built here as a server sends them.
#include <gtest/gtest.h>

#include "platform_window/desplazamiento_xi.hpp"

using namespace platform::window;
using desplazamiento::Desplazamiento;

namespace {

// A touchpad's classes as the server describes them: two motion valuators, then horizontal
// scrolling on valuator 2 and vertical on 3, 15 units a step.
struct Clases {
    XIScrollClassInfo h{XIScrollClass, 11, 2, XIScrollTypeHorizontal, 15.0, 0};
    XIScrollClassInfo v{XIScrollClass, 11, 3, XIScrollTypeVertical, 15.0, 0};
    XIValuatorClassInfo x{XIValuatorClass, 11, 0, 0, 0, 0, 0, 0, 0};
    XIAnyClassInfo* lista[3] = {reinterpret_cast<XIAnyClassInfo*>(&x),
                                reinterpret_cast<XIAnyClassInfo*>(&h),
                                reinterpret_cast<XIAnyClassInfo*>(&v)};
};

// The valuator part of a motion event carrying these (number, value) pairs.
struct Valuadores {
    unsigned char mask[1] = {0};
    double values[4] = {};
    XIValuatorState estado{};
    Valuadores(std::initializer_list<std::pair<int, double>> pares) {
        int i = 0;
        for (auto [n, v] : pares) {
            XISetMask(mask, n);
            values[i++] = v;
        }
        estado.mask_len = 1;
        estado.mask = mask;
        estado.values = values;
    }
};

Desplazamiento con_touchpad() {
    Desplazamiento d;
    Clases c;
    d.ejes(11, desplazamiento::ejes_de_xi(c.lista, 3));
    return d;
}

}  // namespace

TEST(Desplazamiento, TheScrollClassesOfADeviceAreItsAxes) {
    Clases c;
    const auto ejes = desplazamiento::ejes_de_xi(c.lista, 3);
    ASSERT_EQ(ejes.size(), 2u);
    EXPECT_EQ(ejes[0].numero, 2);
    EXPECT_FALSE(ejes[0].vertical);
    EXPECT_EQ(ejes[1].numero, 3);
    EXPECT_TRUE(ejes[1].vertical);
    EXPECT_EQ(ejes[1].incremento, 15.0);
}

TEST(Desplazamiento, MotionEventsBecomeWheelEvents) {
    // Valuator values of consecutive motion events of the touchpad (device 11), and the wheel
    // event each gives: up is positive, fractions of a step are pixels (20 a step).
    struct Caso {
        std::initializer_list<std::pair<int, double>> valores;
        std::optional<ev::MouseWheel> rueda;
    };
    const Caso casos[] = {
        {{{0, 100}, {1, 50}, {3, 1000}}, std::nullopt},  // where counting starts
        {{{3, 1007.5}}, ev::MouseWheel{0, -10, true}},   // half a step down
        {{{3, 1000}}, ev::MouseWheel{0, 10, true}},      // and back up
        {{{0, 120}, {1, 60}}, std::nullopt},             // the pointer moves, nothing scrolls
        {{{2, 30}}, std::nullopt},                       // the horizontal axis starts counting
        {{{2, 60}, {3, 985}}, ev::MouseWheel{40, 20, true}},
    };
    Desplazamiento d = con_touchpad();
    int i = 0;
    for (const auto& c : casos) {
        Valuadores v(c.valores);
        const auto r = d.movimiento(11, desplazamiento::valores_de_xi(v.estado));
        ASSERT_EQ(r.has_value(), c.rueda.has_value()) << i;
        if (r) {
            EXPECT_DOUBLE_EQ(r->dx, c.rueda->dx) << i;
            EXPECT_DOUBLE_EQ(r->dy, c.rueda->dy) << i;
            EXPECT_EQ(r->pixels, c.rueda->pixels) << i;
        }
        ++i;
    }
}

TEST(Desplazamiento, AWheelThatMovesByWholeClicksScrollsInLines) {
    Desplazamiento d;
    d.ejes(9, {{2, true, 120.0}});
    for (double v : {0.0, 120.0, 360.0}) {
        Valuadores val({{2, v}});
        const auto r = d.movimiento(9, desplazamiento::valores_de_xi(val.estado));
        if (v == 0) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->pixels);
        EXPECT_DOUBLE_EQ(r->dy, v == 120 ? -1 : -2);
    }
}

TEST(Desplazamiento, LeavingTheWindowForgetsWhereTheValuatorsWere) {
    Desplazamiento d = con_touchpad();
    Valuadores a({{3, 0}}), b({{3, 600}}), c({{3, 615}});
    (void)d.movimiento(11, desplazamiento::valores_de_xi(a.estado));
    d.olvidar_posiciones();
    // 600 was scrolled elsewhere: the next value only starts counting again.
    EXPECT_FALSE(d.movimiento(11, desplazamiento::valores_de_xi(b.estado)));
    const auto r = d.movimiento(11, desplazamiento::valores_de_xi(c.estado));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->dy, -1);
}

TEST(Desplazamiento, LegacyWheelEventsCountOnlyForDevicesWithoutScrollValuators) {
    Desplazamiento d = con_touchpad();
    d.ejes(6, {});                      // a mouse without scroll valuators
    EXPECT_FALSE(d.rueda_duplicada());  // nothing drives the pointer yet
    Valuadores v({{0, 1}});
    (void)d.movimiento(11, desplazamiento::valores_de_xi(v.estado));
    EXPECT_TRUE(d.rueda_duplicada());
    d.activa(6);
    EXPECT_FALSE(d.rueda_duplicada());
    // A device whose classes are not known yet counts as one without valuators.
    d.activa(42);
    EXPECT_FALSE(d.rueda_duplicada());
}

TEST(Desplazamiento, AxesWithoutAnIncrementAreIgnored) {
    Desplazamiento d;
    d.ejes(5, {{3, true, 0.0}});
    Valuadores a({{3, 0}}), b({{3, 10}});
    EXPECT_FALSE(d.movimiento(5, desplazamiento::valores_de_xi(a.estado)));
    EXPECT_FALSE(d.movimiento(5, desplazamiento::valores_de_xi(b.estado)));
    EXPECT_FALSE(d.rueda_duplicada());
}
