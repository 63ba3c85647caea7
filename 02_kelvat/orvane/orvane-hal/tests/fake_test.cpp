// Bring-up, window surfaces and device loss through the fake back end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "orvane_hal/aviso.hpp"
#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "support.hpp"

using namespace orvane_hal;
namespace gpu = platform::gpu;
using test_env::FakeInstalled;
using test_env::Variable;
using test_env::warnings_from;
using A = gpu::AcquireStatus;
using K = SurfaceError::Kind;

namespace {

// Builds a fake adapter with only its name, back end and device type set; every other field,
// limits included, keeps FakeAdapter's defaults.
gpu::fake::FakeAdapter adapter_info(gpu::Backend b, gpu::DeviceType t, const char* name) {
    gpu::fake::FakeAdapter a;
    a.info = {name, b, t};
    return a;
}

// A ready stack for tests that need a window surface: the fake back end, cleared back-end and
// colour switches, a 320x200 window, a Hal and a WinitSurface. Members are built in declaration
// order, so the fake and the cleared variables exist before the constructor brings up the Hal.
// They are destroyed in reverse, after the surface and the Hal.
struct Stack {
    FakeInstalled fake;
    Variable backend{"ORVANE_WGPU_BACKEND", std::nullopt};
    Variable color{"ORVANE_COLOR", std::nullopt};
    std::shared_ptr<gpu::FakeWindow> win = std::make_shared<gpu::FakeWindow>(320, 200);
    std::optional<Hal> hal;
    std::optional<WinitSurface> surface;

    Stack() {
        // DEVICE_PERDIDO_GLOBAL is process-wide and outlives a test, so both the constructor and
        // the destructor clear it. Otherwise a test that loses the device would leave later ones
        // seeing a lost device.
        DEVICE_PERDIDO_GLOBAL = false;
        auto h = Hal::new_inner().get();
        EXPECT_TRUE(h);
        hal = *h;
        auto s = WinitSurface::create(*hal, win);
        EXPECT_TRUE(s) << s.error().debug();
        surface.emplace(std::move(*s));
    }
    ~Stack() { DEVICE_PERDIDO_GLOBAL = false; }
};

}  // namespace

// With only an OpenGL adapter, the bring-up finds it only by falling back to the full back-end
// set. That fallback happens when no override applies: unset, or an unrecognised value. A
// recognised override such as "primary" is final and ends in no_adapter, while "gl" names a set
// that holds the adapter.
TEST(BringUp, FallsBackToTheFullSetOnlyWithoutOverride) {
    FakeInstalled f;
    f.gpu->adapters = {adapter_info(gpu::Backend::Gl, gpu::DeviceType::IntegratedGpu, "gl")};
    {
        Variable v("ORVANE_WGPU_BACKEND", std::nullopt);
        auto h = Hal::new_inner().get();
        ASSERT_TRUE(h);
        EXPECT_EQ(h->adapter.info().name, "gl");
        // The instance keeps the set that succeeded, so the full set here proves the fallback was
        // taken.
        EXPECT_EQ(h->instance.backends(), gpu::Backends::all());
        EXPECT_EQ(h->device.label(), "orvane-hal-device");
    }
    {
        Variable v("ORVANE_WGPU_BACKEND", "primary");
        auto h = Hal::new_inner().get();
        ASSERT_FALSE(h);
        EXPECT_EQ(h.error(), HalError::no_adapter());
    }
    {
        // An unknown value warns and behaves as not set, fallback included.
        Variable v("ORVANE_WGPU_BACKEND", "");
        std::optional<bool> ok;
        std::string warnings = warnings_from([&] { ok = bool(Hal::new_inner().get()); });
        EXPECT_TRUE(*ok);
        EXPECT_NE(warnings.find("ORVANE_WGPU_BACKEND=«»"), std::string::npos);
    }
    {
        Variable v("ORVANE_WGPU_BACKEND", "gl");
        EXPECT_TRUE(Hal::new_inner().get());
    }
}

// begin_early runs the first part of the bring-up and returns its state, and finish_early
// completes it on the drawing thread. With an unset switch, the Vulkan adapter is settled early. A
// forced set containing OpenGL is not tried early at all (first_set_tried is false). finish_early
// then gives the same answer the ordinary bring-up would: no adapter for "gl", and the Vulkan
// adapter for "all".
TEST(BringUp, EarlyBringUpOnItsThreadLeavesOpenGlToTheDrawingThread) {
    FakeInstalled f;
    f.gpu->adapters = {adapter_info(gpu::Backend::Vulkan, gpu::DeviceType::IntegratedGpu, "vk")};
    {
        Variable v("ORVANE_WGPU_BACKEND", std::nullopt);
        auto a = Hal::begin_early().get();
        // hal is an optional holding a result. Empty means nothing was settled early; filled means
        // the early attempt ended, either in a Hal or in an error to report.
        ASSERT_TRUE(a.hal);
        ASSERT_TRUE(*a.hal);
        EXPECT_EQ((*a.hal)->adapter.info().name, "vk");
        EXPECT_EQ((*a.hal)->device.label(), "orvane-hal-device");
    }
    // A set with OpenGL is left whole to the drawing thread, which finishes it as the
    // bring-up there would.
    for (const char* forced : {"gl", "all"}) {
        Variable v("ORVANE_WGPU_BACKEND", forced);
        auto a = Hal::begin_early().get();
        EXPECT_FALSE(a.hal) << forced;
        EXPECT_FALSE(a.first_set_tried) << forced;
        auto h = Hal::finish_early(std::move(a));
        if (std::string(forced) == "gl") {
            ASSERT_FALSE(h);
            EXPECT_EQ(h.error(), HalError::no_adapter());
        } else {
            ASSERT_TRUE(h);
            EXPECT_EQ(h->adapter.info().name, "vk");
        }
    }
    // Without a Vulkan adapter it settles nothing, and the drawing thread falls back to
    // OpenGL.
    f.gpu->adapters = {adapter_info(gpu::Backend::Gl, gpu::DeviceType::IntegratedGpu, "gl")};
    Variable v("ORVANE_WGPU_BACKEND", std::nullopt);
    auto a = Hal::begin_early().get();
    EXPECT_FALSE(a.hal);
    // The primary set was tried and found nothing, so finish_early goes on to the full set and
    // finds the OpenGL adapter there.
    EXPECT_TRUE(a.first_set_tried);
    auto h = Hal::finish_early(std::move(a));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->adapter.info().name, "gl");
    EXPECT_EQ(h->instance.backends(), gpu::Backends::all());
    // A device refused on the early thread is reported as the bring-up would report it.
    f.gpu->adapters = {adapter_info(gpu::Backend::Vulkan, gpu::DeviceType::IntegratedGpu, "vk")};
    f.gpu->fail_request_device = "sin memoria";
    auto refused = Hal::begin_early().get();
    ASSERT_TRUE(refused.hal);
    // The adapter was found but the device was refused. The error is kept in the early state, and
    // finish_early returns it unchanged.
    ASSERT_FALSE(*refused.hal);
    EXPECT_EQ(Hal::finish_early(std::move(refused)).error(),
              HalError::request_device("sin memoria"));
}

// Runs three bring-up paths with all three switches set to unknown words, then counts each warning
// in the captured text. Even on paths that try two back-end sets, each word is reported exactly
// once. A newline count of three shows that nothing else is printed.
TEST(BringUp, EachOverrideIsWarnedAboutOncePerBringUp) {
    FakeInstalled f;
    // Only OpenGL: the early thread tries the primary set, the drawing thread the full set.
    f.gpu->adapters = {adapter_info(gpu::Backend::Gl, gpu::DeviceType::IntegratedGpu, "gl")};
    auto win = std::make_shared<gpu::FakeWindow>(50, 40);
    Variable b("ORVANE_WGPU_BACKEND", " Bogus ");
    Variable p("ORVANE_WGPU_POWER", "Turbo");
    Variable m("ORVANE_WGPU_MEM", "Mucha");
    auto occurrences = [](const std::string& text, const std::string& piece) {
        size_t n = 0;
        // The search restarts one character after each hit, so overlapping occurrences are counted
        // too.
        for (size_t i = text.find(piece); i != std::string::npos; i = text.find(piece, i + 1)) ++n;
        return n;
    };
    struct Path {
        const char* name;
        std::function<bool()> subir;
    };
    const Path paths[] = {
        {"anticipada", [] { return bool(Hal::finish_early(Hal::begin_early().get())); }},
        {"en el hilo", [] { return bool(Hal::new_inner().get()); }},
        {"rehecha", [&] { return bool(Hal::recreate_for_window(win)); }},
    };
    for (const Path& c : paths) {
        bool ok = false;
        const std::string warnings = warnings_from([&] { ok = c.subir(); });
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(occurrences(warnings,
                              "orvane-hal: ORVANE_WGPU_BACKEND=«bogus» no reconocido; uso el "
                              "default (PRIMARY)"),
                  1u)
            << c.name << "\n"
            << warnings;
        EXPECT_EQ(occurrences(warnings,
                              "orvane-hal: ORVANE_WGPU_POWER=«turbo» no reconocido; uso "
                              "HighPerformance"),
                  1u)
            << c.name << "\n"
            << warnings;
        EXPECT_EQ(
            occurrences(warnings, "orvane-hal: ORVANE_WGPU_MEM=«mucha» no reconocido; autodetecto"),
            1u)
            << c.name << "\n"
            << warnings;
        EXPECT_EQ(occurrences(warnings, "\n"), 3u) << c.name << "\n" << warnings;
    }
}

// Each value of the memory hint reaches the device and changes how much staging memory it
// keeps once its writes have been submitted.
TEST(BringUp, TheMemoryHintDecidesWhatTheDeviceKeeps) {
    using M = gpu::MemoryHints;
    struct Case {
        std::optional<std::string> value;
        gpu::DeviceType type;
        M expected;
    };
    const Case cases[] = {
        {"low", gpu::DeviceType::DiscreteGpu, M::MemoryUsage},
        {"min", gpu::DeviceType::DiscreteGpu, M::MemoryUsage},
        {" RAM ", gpu::DeviceType::DiscreteGpu, M::MemoryUsage},
        {"memoria", gpu::DeviceType::IntegratedGpu, M::MemoryUsage},
        {"perf", gpu::DeviceType::Cpu, M::Performance},
        {"Performance", gpu::DeviceType::Cpu, M::Performance},
        {"velocidad", gpu::DeviceType::Cpu, M::Performance},
        {std::nullopt, gpu::DeviceType::Cpu, M::MemoryUsage},
        {std::nullopt, gpu::DeviceType::DiscreteGpu, M::Performance},
        {"", gpu::DeviceType::Cpu, M::MemoryUsage},
        {"mucha", gpu::DeviceType::DiscreteGpu, M::Performance},
    };
    for (const Case& c : cases) {
        const std::string name = c.value.value_or("(sin valor)");
        // A fresh fake per case holds exactly one Vulkan adapter of the case's type, so the
        // autodetected hint depends only on that type.
        FakeInstalled f;
        f.gpu->adapters = {adapter_info(gpu::Backend::Vulkan, c.type, "a")};
        Variable v("ORVANE_WGPU_MEM", c.value);
        std::optional<platform::record::Result<Hal, HalError>> h;
        // Warnings are captured only to keep the warning for "mucha" out of the output; their text
        // is not checked here.
        warnings_from([&] { h = Hal::new_inner().get(); });
        ASSERT_TRUE(*h) << name;
        gpu::Device& d = (*h)->device;
        // The device's retention must match what retention_for gives for the expected hint, which
        // shows the hint reached the device request.
        EXPECT_EQ(d.retention(), gpu::retention_for(c.expected)) << name;
        // Three writes of 256 KiB in one submission: what stays afterwards.
        gpu::Texture t = d.create_texture({"t",
                                           {256, 256, 1},
                                           1,
                                           1,
                                           gpu::TextureFormat::Rgba8Unorm,
                                           gpu::usage::COPY_DST | gpu::usage::TEXTURE_BINDING});
        // 256 x 256 texels of 4 bytes each make 262144 bytes, the 256 KiB per write.
        const std::vector<uint8_t> texels(256 * 256 * 4, 1);
        for (int i = 0; i < 3; ++i)
            (*h)->queue.write_texture(t, 0, 0, texels, 256 * 4, {256, 256, 1});
        (*h)->queue.submit({});
        const gpu::QueueLoad l = d.queue_load();
        // With Performance, all three staging buffers stay idle after the submission; with
        // MemoryUsage, only one does. In both cases their bytes stay within the retention cap.
        EXPECT_EQ(l.idle_staging, c.expected == M::Performance ? 3u : 1u) << name;
        EXPECT_LE(l.idle_staging_bytes, d.retention().staging_bytes) << name;
    }
}

// Both adapters are Vulkan, so the power switch alone decides. Unset means HighPerformance and
// picks the discrete adapter; "ahorro" means LowPower and picks the integrated one.
TEST(BringUp, PowerPreferencePicksTheAdapter) {
    FakeInstalled f;
    f.gpu->adapters = {
        adapter_info(gpu::Backend::Vulkan, gpu::DeviceType::IntegratedGpu, "integrada"),
        adapter_info(gpu::Backend::Vulkan, gpu::DeviceType::DiscreteGpu, "discreta")};
    Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    {
        Variable v("ORVANE_WGPU_POWER", std::nullopt);
        EXPECT_EQ(Hal::new_inner().get()->adapter.info().name, "discreta");
    }
    {
        Variable v("ORVANE_WGPU_POWER", "ahorro");
        EXPECT_EQ(Hal::new_inner().get()->adapter.info().name, "integrada");
    }
}

TEST(BringUp, RefusedDeviceAndLimits) {
    FakeInstalled f;
    Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    // The default fake adapter's 2D limit of 16000 is requested as 8192, by the same power-of-two
    // rule limites_para applies.
    f.gpu->adapters[0].limits.max_texture_dimension_2d = 16000;
    auto h = Hal::new_inner().get();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->device.limits().max_texture_dimension_2d, 8192u);
    f.gpu->fail_request_device = "sin memoria";
    auto r = Hal::new_inner().get();
    ASSERT_FALSE(r);
    // The refusal text given to the fake appears unchanged after the display prefix.
    EXPECT_EQ(r.error().display(), "request_device failed: sin memoria");
}

// Texture creation forced to fail inside create_intermediate raises a validation error that no
// scope captures; it surfaces as a non-fatal warning. Losing the devices afterwards sets
// DEVICE_PERDIDO_GLOBAL and warns with the reason and the message.
TEST(Handlers, DeviceLostSetsTheFlagAndUncapturedErrorsAreWarnings) {
    Stack p;
    std::string warnings = warnings_from([&] {
        p.fake.gpu->fail_texture_creation = true;
        create_intermediate(p.hal->device, 4, 4);
        p.fake.gpu->fail_texture_creation = false;
        p.fake.gpu->lose_devices(gpu::DeviceLostReason::Unknown, "se cayó");
    });
    EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL);
    EXPECT_NE(warnings.find("orvane-hal: error platform_gpu no capturado (no fatal, ignorado): "
                            "error de validación: "),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("orvane-hal: DEVICE PERDIDO (Unknown): se cayó\n"), std::string::npos);
}

// Creating the surface configures it at once with the window's 320x200. With no colour request,
// Bgra8Unorm is chosen, and with the mode switch unset, Mailbox. Alpha is opaque, the frame
// latency is 2, and the only usage is render attachment. The first acquired frame carries both
// intermediate textures at that size in Rgba8Unorm.
TEST(SurfaceLifecycle, CreationConfiguresTheWindowSize) {
    Stack p;
    const auto& c = p.fake.gpu->last_configuration;
    EXPECT_EQ(c.width, 320u);
    EXPECT_EQ(c.height, 200u);
    EXPECT_EQ(c.format, gpu::TextureFormat::Bgra8Unorm);
    EXPECT_EQ(c.present_mode, gpu::PresentMode::Mailbox);
    EXPECT_EQ(c.alpha_mode, gpu::CompositeAlphaMode::Opaque);
    EXPECT_EQ(c.desired_maximum_frame_latency, 2u);
    EXPECT_EQ(c.usage, gpu::usage::RENDER_ATTACHMENT);
    auto f = p.surface->acquire();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->width, 320u);
    EXPECT_EQ(f->intermediate0.format(), gpu::TextureFormat::Rgba8Unorm);
    EXPECT_EQ(f->intermediate1.width(), 320u);
}

// fail_configure and fail_create_surface are counts: each makes that many following calls fail. So
// every step below uses up its own failure, and the last create succeeds. An empty format list
// fails with a text naming the adapter's back end and device type.
TEST(SurfaceLifecycle, CreationFailures) {
    FakeInstalled f;
    Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    auto hal = *Hal::new_inner().get();
    auto win = std::make_shared<gpu::FakeWindow>(0, 0);
    f.gpu->capabilities.formats.clear();
    auto r = WinitSurface::create(hal, win);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "create_surface failed: la superficie no expone formatos (adapter Vulkan/Cpu): el "
              "compositor no la soporta por Vulkan WSI");
    f.gpu->capabilities.formats = {gpu::TextureFormat::Bgra8Unorm};
    f.gpu->fail_configure = 1;
    r = WinitSurface::create(hal, win);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HalError::Kind::CreateSurface);
    EXPECT_NE(r.error().text.find("(simulado)"), std::string::npos);
    f.gpu->fail_create_surface = 1;
    r = WinitSurface::create(hal, win);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HalError::Kind::CreateSurface);
    // A zero-sized window still gets a 1 x 1 surface.
    r = WinitSurface::create(hal, win);
    ASSERT_TRUE(r);
    // The surface reports the clamped size, not the window's zero size.
    EXPECT_EQ(r->width(), 1u);
    EXPECT_EQ(r->height(), 1u);
}

// First-in-first-out is the choice when nothing else fits, even where the surface does not
// offer it: configuring it then fails, and the surface is not made.
TEST(SurfaceLifecycle, AModeTheSurfaceLacksFailsTheConfiguration) {
    FakeInstalled f;
    Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    Variable m("ORVANE_PRESENT_MODE", "mailbox");
    auto hal = *Hal::new_inner().get();
    auto win = std::make_shared<gpu::FakeWindow>(8, 8);
    // Mailbox is asked for but only Immediate is offered, so choose_present_mode settles on Fifo,
    // which the surface lacks. The fake refuses that configuration, the attempted mode is still
    // recorded, and create reports CreateSurface.
    f.gpu->capabilities.present_modes = {gpu::PresentMode::Immediate};
    auto r = WinitSurface::create(hal, win);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HalError::Kind::CreateSurface);
    EXPECT_EQ(f.gpu->last_configuration.present_mode, gpu::PresentMode::Fifo);
    EXPECT_NE(r.error().text.find("modo de presentación no ofrecido"), std::string::npos)
        << r.error().text;
    // Once Fifo is offered, the same choice configures.
    f.gpu->capabilities.present_modes = {gpu::PresentMode::Immediate, gpu::PresentMode::Fifo};
    r = WinitSurface::create(hal, win);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->configuration().present_mode, gpu::PresentMode::Fifo);
}

// Timeout, Occluded and Validation from the native acquire are passed up as errors without
// reconfiguring, as the unchanged configure count shows. Validation has no kind of its own and
// becomes other("Validation").
TEST(SurfaceLifecycle, AcquireAnswersWithoutRecovery) {
    Stack p;
    struct Case {
        A answer;
        SurfaceError expected;
    };
    const Case cases[] = {
        {A::Timeout, SurfaceError::of(K::Timeout)},
        {A::Occluded, SurfaceError::of(K::Occluded)},
        {A::Validation, SurfaceError::other("Validation")},
    };
    for (const auto& c : cases) {
        p.fake.gpu->acquire_answers = {c.answer};
        int configurations = p.fake.gpu->configures;
        auto r = p.surface->acquire();
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.expected);
        EXPECT_EQ(p.fake.gpu->configures, configurations);
    }
    // A minimised window is occluded.
    p.win->is_minimized = true;
    auto r = p.surface->acquire();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SurfaceError::of(K::Occluded));
    p.win->is_minimized = false;
    // Restoring the window gives frames again, so being minimised is checked on each call and not
    // remembered.
    EXPECT_TRUE(p.surface->acquire());
}

// For each of Outdated and Lost as the first answer, acquire reconfigures once and asks again
// within the same call. A second Outdated or Lost is reported as DeviceLost instead of being
// retried. Any other second answer comes back as it would on a first try, and the native surface
// is kept throughout.
TEST(SurfaceLifecycle, OutdatedOrLostRecoverOncePerCall) {
    for (A first_ : {A::Outdated, A::Lost}) {
        Stack p;
        // Reconfiguring is enough: a frame from the second request, no warning.
        p.fake.gpu->acquire_answers = {first_};
        int configurations = p.fake.gpu->configures;
        std::string warnings = warnings_from([&] { EXPECT_TRUE(p.surface->acquire()); });
        EXPECT_EQ(warnings, "");
        EXPECT_EQ(p.fake.gpu->configures, configurations + 1);

        // A second outdated or lost answer in the same call is a lost device.
        for (A second_ : {A::Outdated, A::Lost}) {
            p.fake.gpu->acquire_answers = {first_, second_};
            auto r = p.surface->acquire();
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), SurfaceError::of(K::DeviceLost));
        }
        // Other second answers pass through.
        p.fake.gpu->acquire_answers = {first_, A::Timeout};
        EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::Timeout));
        p.fake.gpu->acquire_answers = {first_, A::Occluded};
        EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::Occluded));
        p.fake.gpu->acquire_answers = {first_, A::Validation};
        EXPECT_EQ(p.surface->acquire().error(), SurfaceError::other("Validation"));
        EXPECT_TRUE(p.surface->has_surface());
    }
}

// When reconfiguring after Outdated fails, acquire makes a new native surface and still returns a
// frame. It warns once, quoting the configure error.
TEST(SurfaceLifecycle, FailedReconfigureRecreatesTheSurface) {
    Stack p;
    p.fake.gpu->acquire_answers = {A::Outdated};
    p.fake.gpu->fail_configure = 1;
    int created = p.fake.gpu->surfaces_created;
    std::string warnings = warnings_from([&] { EXPECT_TRUE(p.surface->acquire()); });
    EXPECT_EQ(p.fake.gpu->surfaces_created, created + 1);
    EXPECT_EQ(warnings,
              "orvane-hal: WinitSurface RECREADA tras Outdated (reconfigure falló: error de "
              "validación: la configuración de la superficie falló (simulado))\n");
}

// When both recovery steps fail, Lost becomes DeviceLost and the native surface is dropped. The
// second block needs two configure failures, one for the reconfigure of the old surface and one
// for the configure of the new one. The warning then quotes the configure error as the recreation
// failure.
TEST(SurfaceLifecycle, FailedRecreationIsADeviceLoss) {
    {
        Stack p;
        p.fake.gpu->acquire_answers = {A::Lost};
        p.fake.gpu->fail_configure = 1;
        p.fake.gpu->fail_create_surface = 1;
        std::string warnings = warnings_from(
            [&] { EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::DeviceLost)); });
        EXPECT_EQ(warnings,
                  "orvane-hal: reconfigurar tras Lost falló (error de validación: la "
                  "configuración de la superficie falló (simulado)); recrear también falló "
                  "(create_surface: la ventana no admite una superficie (simulado)) → "
                  "DeviceLost\n");
        EXPECT_FALSE(p.surface->has_surface());
        // Without a native surface every acquire is a lost device, and resize does nothing.
        EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::DeviceLost));
        p.surface->resize(10, 10);
        // Without a native surface, resize changes nothing, so the width stays at the 320 given at
        // creation.
        EXPECT_EQ(p.surface->width(), 320u);
    }
    {
        Stack p;
        p.fake.gpu->acquire_answers = {A::Outdated};
        p.fake.gpu->fail_configure = 2;  // the old surface and the new one
        std::string warnings = warnings_from(
            [&] { EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::DeviceLost)); });
        EXPECT_NE(warnings.find("recrear también falló (error de validación"), std::string::npos)
            << warnings;
        EXPECT_FALSE(p.surface->has_surface());
    }
}

// Resizing to the current size does not configure again; 0x0 is raised to 1x1 for both the
// configuration and the intermediates.
TEST(SurfaceLifecycle, ResizeRules) {
    Stack p;
    int configurations = p.fake.gpu->configures;
    p.surface->resize(320, 200);
    EXPECT_EQ(p.fake.gpu->configures, configurations);

    p.surface->resize(0, 0);
    EXPECT_EQ(p.fake.gpu->last_configuration.width, 1u);
    EXPECT_EQ(p.fake.gpu->last_configuration.height, 1u);
    EXPECT_EQ(p.surface->acquire()->intermediate0.width(), 1u);

    // Beyond the device's texture limit: warning, everything keeps the old size.
    configurations = p.fake.gpu->configures;
    // 9000 exceeds the device's 2D texture limit, so making the intermediate texture fails. No
    // configure follows, and the width stays at the previous 1.
    std::string warnings = warnings_from([&] { p.surface->resize(9000, 10); });
    EXPECT_EQ(p.fake.gpu->configures, configurations);
    EXPECT_EQ(p.surface->width(), 1u);
    // rfind with position 0 can only match at the start, so this checks that the warning begins
    // with that text.
    EXPECT_EQ(warnings.rfind("orvane-hal: no se pudo crear la textura intermedia 9000x10 (error de "
                             "validación: la textura «orvane-intermediate» mide 9000x10",
                             0),
              0u)
        << warnings;
    EXPECT_NE(warnings.find("); me quedo en 1x1\n"), std::string::npos);

    // A refused configuration warns and still takes the new size and textures.
    p.fake.gpu->fail_configure = 1;
    warnings = warnings_from([&] { p.surface->resize(64, 32); });
    EXPECT_EQ(warnings,
              "orvane-hal: configure en resize falló (surface perdida?): error de validación: la "
              "configuración de la superficie falló (simulado)\n");
    // The new size is kept even though configure was refused, so the next acquire returns 64x32
    // frames.
    EXPECT_EQ(p.surface->width(), 64u);
    auto f = p.surface->acquire();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->intermediate0.width(), 64u);
    EXPECT_EQ(f->height, 32u);
}

// The first present is counted. When the device is lost between acquire and present, present warns
// and discards the frame without presenting it, and marks the surface lost. acquire then answers
// DeviceLost.
TEST(SurfaceLifecycle, LostDeviceSkipsPresentAndRebuildPresentsAgain) {
    Stack p;
    auto f = p.surface->acquire();
    ASSERT_TRUE(f);
    p.surface->present(std::move(*f), *p.hal);
    EXPECT_EQ(p.fake.gpu->presents, 1);

    f = p.surface->acquire();
    ASSERT_TRUE(f);
    std::string warnings = warnings_from(
        [&] { p.fake.gpu->lose_devices(gpu::DeviceLostReason::Unknown, "reinicio del driver"); });
    EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL);
    warnings = warnings_from([&] { p.surface->present(std::move(*f), *p.hal); });
    EXPECT_EQ(warnings,
              "orvane-hal: device perdido — no presento este frame; DeviceLost en el próximo "
              "acquire\n");
    EXPECT_EQ(p.fake.gpu->presents, 1);
    EXPECT_EQ(p.fake.gpu->discarded, 1);
    EXPECT_TRUE(p.surface->lost());
    EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::DeviceLost));

    // The runtime lets the old native surface go and rebuilds the stack for the window.
    p.surface->soltar_vk_surface();
    // recreate_for_window builds a new Hal and surface for the same window and clears
    // DEVICE_PERDIDO_GLOBAL on success; the old surface is not revived.
    auto nuevo = Hal::recreate_for_window(p.win);
    ASSERT_TRUE(nuevo) << nuevo.error().debug();
    EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL);
    auto& [hal, surface] = *nuevo;
    auto g = surface.acquire();
    ASSERT_TRUE(g);
    surface.present(std::move(*g), hal);
    EXPECT_EQ(p.fake.gpu->presents, 2);
    // The old surface stays lost.
    EXPECT_EQ(p.surface->acquire().error(), SurfaceError::of(K::DeviceLost));
}

// With the flag set, failing to make or to configure the window surface returns CreateSurface and
// leaves the flag set.
TEST(Recreate, FailuresKeepTheFlagAndFallBack) {
    FakeInstalled f;
    Variable b("ORVANE_WGPU_BACKEND", std::nullopt);
    auto win = std::make_shared<gpu::FakeWindow>(50, 40);
    DEVICE_PERDIDO_GLOBAL = true;
    // Neither the primary set nor the full set makes a surface for the window.
    f.gpu->fail_create_surface = 2;
    auto r = Hal::recreate_for_window(win);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HalError::Kind::CreateSurface);
    f.gpu->fail_configure = 1;
    r = Hal::recreate_for_window(win);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HalError::Kind::CreateSurface);
    EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL);
    // Only a GL adapter: found in the full set, with a second surface.
    f.gpu->adapters = {adapter_info(gpu::Backend::Gl, gpu::DeviceType::IntegratedGpu, "gl")};
    int created = f.gpu->surfaces_created;
    r = Hal::recreate_for_window(win);
    ASSERT_TRUE(r);
    // Two surfaces are made, one for each set tried, before the full set finds the GL adapter.
    EXPECT_EQ(f.gpu->surfaces_created, created + 2);
    EXPECT_EQ(r->first.instance.backends(), gpu::Backends::all());
    EXPECT_EQ(r->second.width(), 50u);
    EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL);
    // A primary set that cannot even make a surface for the window (no Vulkan driver) does
    // not end the rebuild: the full set is tried as at the first bring-up.
    DEVICE_PERDIDO_GLOBAL = true;
    f.gpu->fail_create_surface = 1;
    created = f.gpu->surfaces_created;
    r = Hal::recreate_for_window(win);
    ASSERT_TRUE(r) << r.error().debug();
    // Only one surface is counted this time, since the failed primary-set attempt made none.
    EXPECT_EQ(f.gpu->surfaces_created, created + 1);
    EXPECT_EQ(r->first.instance.backends(), gpu::Backends::all());
    EXPECT_EQ(r->first.adapter.info().name, "gl");
    EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL);
    {
        // With an override there is no second set to try.
        Variable v("ORVANE_WGPU_BACKEND", "primary");
        f.gpu->fail_create_surface = 1;
        r = Hal::recreate_for_window(win);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, HalError::Kind::CreateSurface);
    }
    {
        // Forcing Vulkan while only the GL adapter exists gives no_adapter, with no fallback.
        Variable v("ORVANE_WGPU_BACKEND", "vulkan");
        r = Hal::recreate_for_window(win);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), HalError::no_adapter());
    }
}

// OverlayCompositor reads ORVANE_OVERLAY_BLEND when it is made, so the unset switch gives
// non-straight blending. Compositing the full 320x200 rectangle writes 16 bytes of uniforms: the
// four floats rect_a_ndc would give.
TEST(Passes, OverlayUniformsAndNoOps) {
    Stack p;
    OverlayCompositor o(p.hal->device);
    EXPECT_FALSE(o.straight());
    auto f = p.surface->acquire();
    ASSERT_TRUE(f);
    auto enc = p.hal->device.create_command_encoder("prueba");
    o.composite_rect(p.hal->device, p.hal->queue, enc, f->intermediate0, f->intermediate1,
                     {0, 0, 320, 200}, 320, 200);
    std::vector<uint8_t> bytes = o.uniforms().read();
    ASSERT_EQ(bytes.size(), 16u);
    float ndc[4];
    // memcpy copies the raw bytes into floats without reinterpreting the byte buffer.
    std::memcpy(ndc, bytes.data(), 16);
    EXPECT_EQ(ndc[0], -1.0f);
    EXPECT_EQ(ndc[1], 1.0f);
    EXPECT_EQ(ndc[2], 1.0f);
    EXPECT_EQ(ndc[3], -1.0f);
    {
        Variable v("ORVANE_OVERLAY_BLEND", "  STRAIGHT");
        EXPECT_TRUE(OverlayCompositor(p.hal->device).straight());
    }

    // Blur and colour filter record nothing for empty work.
    BlurCompositor blur(p.hal->device);
    ColorFilterCompositor filter(p.hal->device);
    int draws_seen = p.fake.gpu->draws;
    ColorMatrix id{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    auto& d = p.hal->device;
    auto& q = p.hal->queue;
    // Zero and negative sigma, a rectangle wholly beyond the 320 width, a zero target width, a
    // rectangle wholly left of 0 and a zero target height all leave nothing to do. So no draw is
    // recorded and no scratch texture is made.
    blur.blur(d, q, enc, f->intermediate0, 320, 200, {0, 0, 10, 10}, 0.0f);
    blur.blur(d, q, enc, f->intermediate0, 320, 200, {0, 0, 10, 10}, -1.0f);
    blur.blur(d, q, enc, f->intermediate0, 320, 200, {400, 0, 10, 10}, 2.0f);
    blur.blur(d, q, enc, f->intermediate0, 0, 200, {0, 0, 10, 10}, 2.0f);
    filter.apply(d, q, enc, f->intermediate0, 320, 200, {-50, 0, 10, 10}, id);
    filter.apply(d, q, enc, f->intermediate0, 320, 0, {0, 0, 10, 10}, id);
    EXPECT_EQ(p.fake.gpu->draws, draws_seen);
    EXPECT_FALSE(blur.scratch());
    EXPECT_FALSE(filter.scratch());

    // The scratch follows the target's size and is reused at the same size.
    blur.blur(d, q, enc, f->intermediate0, 320, 200, {0, 0, 10, 10}, 2.0f);
    // One real blur records two draws.
    EXPECT_EQ(p.fake.gpu->draws, draws_seen + 2);
    auto first_ = blur.scratch()->texture;
    blur.blur(d, q, enc, f->intermediate0, 320, 200, {5, 5, 10, 10}, 1.0f);
    EXPECT_EQ(blur.scratch()->texture, first_);
    // A different target size replaces the scratch with one of that size.
    blur.blur(d, q, enc, f->intermediate0, 160, 100, {5, 5, 10, 10}, 1.0f);
    EXPECT_NE(blur.scratch()->texture, first_);
    EXPECT_EQ(blur.scratch()->width, 160u);
    filter.apply(d, q, enc, f->intermediate0, 320, 200, {0, 0, 10, 10}, id);
    auto filter_matrix = filter.scratch()->texture;
    // Only the rectangle differs, so the filter keeps its scratch.
    filter.apply(d, q, enc, f->intermediate0, 320, 200, {0, 0, 20, 10}, id);
    EXPECT_EQ(filter.scratch()->texture, filter_matrix);
}

// Each pass makes its shader modules and pipeline, entered at "vs" and "fs", when it is made;
// using it makes none again.
TEST(Passes, PipelinesAreMadeWithThePass) {
    Stack p;
    auto f = p.surface->acquire();
    ASSERT_TRUE(f);
    auto& d = p.hal->device;
    auto& q = p.hal->queue;
    auto enc = d.create_command_encoder("prueba");
    std::optional<OverlayCompositor> o;
    std::optional<BlurCompositor> blur;
    std::optional<ColorFilterCompositor> filter;
    ColorMatrix id{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    struct Case {
        const char* shader;
        // make builds the pass into its optional and returns its pipeline; use records one
        // operation with the built pass.
        std::function<gpu::RenderPipeline()> make;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"orvane-overlay-composite", [&] { return o.emplace(d).pipeline(); },
         [&] { o->composite(d, q, enc, f->intermediate0, f->intermediate1); }},
        {"orvane-blur-shader", [&] { return blur.emplace(d).pipeline(); },
         [&] {
             blur->blur(d, q, enc, f->intermediate0, 320, 200, {0, 0, 10, 10}, 2.0f);
         }},
        {"orvane-color-filter-shader", [&] { return filter.emplace(d).pipeline(); },
         [&] {
             filter->apply(d, q, enc, f->intermediate0, 320, 200, {0, 0, 10, 10}, id);
         }},
    };
    for (const Case& c : cases) {
        // Clearing the fake's record of shader modules before each pass means the checks see only
        // that pass's modules.
        p.fake.gpu->shader_modules.clear();
        // The scope catches any validation error raised while the pass is built.
        d.push_error_scope(gpu::ErrorFilter::Validation);
        EXPECT_TRUE(c.make()) << c.shader;
        auto error = d.pop_error_scope();
        // gtest builds the streamed message only when the check fails, so error->display() runs
        // only when there is an error.
        EXPECT_FALSE(error) << c.shader << ": " << error->display();
        // The vertex and the fragment stage.
        const std::vector<std::string> both{c.shader, c.shader};
        // Two entries carry the pass's shader label, one module for each stage.
        EXPECT_EQ(p.fake.gpu->shader_modules, both);
        const int draws = p.fake.gpu->draws;
        c.use();
        EXPECT_GT(p.fake.gpu->draws, draws) << c.shader;
        // The record is unchanged after use, so using the pass made no new module.
        EXPECT_EQ(p.fake.gpu->shader_modules, both);
    }
}
