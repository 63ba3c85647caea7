// The raw-handle surface through the fake back end: its own alpha choice, recovery by
// re-creation, and present that never looks at the device-lost flag.
#include <gtest/gtest.h>

#include "orvane_hal/hal.hpp"
#include "orvane_hal/surface.hpp"
#include "support.hpp"

using namespace orvane_hal;
namespace gpu = platform::gpu;
using test_env::Variable;
using test_env::warnings_from;
using A = gpu::AcquireStatus;
using K = SurfaceError::Kind;

namespace {

const gpu::RawHandles HANDLES{reinterpret_cast<void*>(0x1), 42};

struct RawStack {
    test_env::FakeInstalled fake;
    Variable backend{"ORVANE_WGPU_BACKEND", std::nullopt};
    std::optional<Hal> hal;

    RawStack() { hal = *Hal::new_inner().get(); }
    platform::record::Result<RawSurface, HalError> make(uint32_t w = 64, uint32_t h = 48) {
        auto native = hal->instance.create_surface_raw(HANDLES);
        EXPECT_TRUE(native);
        return RawSurface::from_surface(*hal, *native, HANDLES, w, h);
    }
};

}  // namespace

TEST(Raw, CreationLabelAndAlphaChoice) {
    using M = gpu::CompositeAlphaMode;
    struct Case {
        std::vector<M> offered;
        M expected;
    };
    const Case cases[] = {
        {{M::Opaque, M::PostMultiplied, M::PreMultiplied}, M::PreMultiplied},
        {{M::Opaque, M::Inherit, M::PostMultiplied}, M::PostMultiplied},
        {{M::Opaque, M::Inherit}, M::Inherit},
        {{M::Opaque}, M::Opaque},
        {{}, M::Auto},
    };
    for (const auto& c : cases) {
        RawStack p;
        p.fake.gpu->capabilities.alpha_modes = c.offered;
        ASSERT_TRUE(p.make());
        EXPECT_EQ(p.fake.gpu->last_configuration.alpha_mode, c.expected);
    }
    RawStack p;
    Variable color("ORVANE_COLOR", "8");
    std::string warnings = warnings_from([&] {
        auto s = p.make(0, 0);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->width(), 1u);
    });
    EXPECT_EQ(warnings, "orvane-hal[layer]: ORVANE_COLOR=srgb8 concedido: bgra8unorm\n");
    p.fake.gpu->capabilities.formats.clear();
    auto s = p.make();
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().text.find("la superficie no expone formatos"), std::string::npos);
}

TEST(Raw, AcquireRecoversByRecreating) {
    RawStack p;
    auto s = p.make();
    ASSERT_TRUE(s);
    // Reconfiguring suffices: quiet.
    p.fake.gpu->acquire_answers = {A::Outdated};
    EXPECT_EQ(warnings_from([&] { EXPECT_TRUE(s->acquire()); }), "");
    // Reconfigure refused, re-creation works.
    p.fake.gpu->acquire_answers = {A::Lost};
    p.fake.gpu->fail_configure = 1;
    EXPECT_EQ(warnings_from([&] { EXPECT_TRUE(s->acquire()); }),
              "orvane-hal: surface RECREADA tras Lost (reconfigure falló: error de validación: "
              "la configuración de la superficie falló (simulado))\n");
    // Both refused.
    p.fake.gpu->acquire_answers = {A::Outdated};
    p.fake.gpu->fail_configure = 1;
    p.fake.gpu->fail_create_surface = 1;
    EXPECT_EQ(
        warnings_from([&] { EXPECT_EQ(s->acquire().error(), SurfaceError::of(K::DeviceLost)); }),
        "orvane-hal: reconfigurar tras Outdated falló (error de validación: la "
        "configuración de la superficie falló (simulado)); recrear también falló "
        "(create_surface_unsafe: la ventana no admite una superficie (simulado)) → "
        "DeviceLost\n");
    // The one retry gives a frame or a lost device, nothing else.
    p.fake.gpu->acquire_answers = {A::Outdated, A::Timeout};
    EXPECT_EQ(s->acquire().error(), SurfaceError::of(K::DeviceLost));
    // First answers pass through as with window surfaces.
    p.fake.gpu->acquire_answers = {A::Timeout};
    EXPECT_EQ(s->acquire().error(), SurfaceError::of(K::Timeout));
    p.fake.gpu->acquire_answers = {A::Validation};
    EXPECT_EQ(s->acquire().error(), SurfaceError::other("Validation"));
    EXPECT_TRUE(s->acquire());
}

TEST(Raw, ResizeRecreatesWhenReconfigureFails) {
    RawStack p;
    auto s = p.make();
    ASSERT_TRUE(s);
    p.fake.gpu->fail_configure = 1;
    EXPECT_EQ(warnings_from([&] { s->resize(80, 60); }),
              "orvane-hal: surface RECREADA en resize (reconfigure falló: error de validación: "
              "la configuración de la superficie falló (simulado))\n");
    p.fake.gpu->fail_configure = 1;
    p.fake.gpu->fail_create_surface = 1;
    EXPECT_EQ(warnings_from([&] { s->resize(0, 30); }),
              "orvane-hal: configure en resize falló (error de validación: la configuración de "
              "la superficie falló (simulado)); recrear también falló (create_surface_unsafe: "
              "la ventana no admite una superficie (simulado))\n");
    // The new size and textures are taken in every case.
    EXPECT_EQ(s->width(), 1u);
    auto f = s->acquire();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->intermediate0.width(), 1u);
    EXPECT_EQ(f->intermediate1.height(), 30u);
}

TEST(Raw, PresentIgnoresTheDeviceLostFlag) {
    RawStack p;
    auto s = p.make();
    ASSERT_TRUE(s);
    DEVICE_PERDIDO_GLOBAL = true;
    auto f = s->acquire();
    ASSERT_TRUE(f);
    s->present(std::move(*f), *p.hal);
    DEVICE_PERDIDO_GLOBAL = false;
    EXPECT_EQ(p.fake.gpu->presents, 1);
}
