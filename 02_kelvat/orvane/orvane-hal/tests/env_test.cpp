// The environment switches read on every call, the limits rule and the error texts.
#include <gtest/gtest.h>

#include <cmath>

#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "support.hpp"

using namespace orvane_hal;
namespace gpu = platform::gpu;
using test_env::Variable;
using test_env::warnings_from;

// Each case sets ORVANE_WGPU_BACKEND or clears it, calls backend_override, and compares both the
// returned set and the exact warning text captured by warnings_from. No expected set means no
// override, so the bring-up keeps its own default choice. Values are trimmed and lower-cased
// before matching, as "  VULKAN \t" and " Metal " show, and the warning quotes the normalised
// word, «metal». An unset variable and the non-Unicode bytes give no override and no warning,
// while an empty string is warned about.
TEST(Environment, BackendTable) {
    struct Case {
        std::optional<std::string> value;
        std::optional<gpu::Backends> expected;
        std::string aviso;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, ""},
        {"gl", gpu::Backends::gl(), ""},
        {"GLES", gpu::Backends::gl(), ""},
        {"opengl", gpu::Backends::gl(), ""},
        {"egl", gpu::Backends::gl(), ""},
        {"  VULKAN \t", gpu::Backends::vulkan(), ""},
        {"vk", gpu::Backends::vulkan(), ""},
        {"primary", gpu::Backends::primary(), ""},
        {"All", gpu::Backends::all(), ""},
        {"", std::nullopt,
         "orvane-hal: ORVANE_WGPU_BACKEND=«» no reconocido; uso el default (PRIMARY)\n"},
        {" Metal ", std::nullopt,
         "orvane-hal: ORVANE_WGPU_BACKEND=«metal» no reconocido; uso el default (PRIMARY)\n"},
        {"\xff\xfe", std::nullopt, ""},  // not Unicode: as if not set
    };
    for (const auto& c : cases) {
        // Variable sets or clears the variable for as long as v lives. Each case therefore relies
        // on backend_override reading it again on every call.
        Variable v("ORVANE_WGPU_BACKEND", c.value);
        std::optional<gpu::Backends> r;
        std::string warnings = warnings_from([&] { r = backend_override(); });
        // The streamed value names the failing case in the output, with "<unset>" standing for no
        // variable.
        EXPECT_EQ(r, c.expected) << c.value.value_or("<unset>");
        EXPECT_EQ(warnings, c.aviso) << c.value.value_or("<unset>");
    }
}

// The power preference is HighPerformance when unset or empty, with no warning. English and
// Spanish words choose LowPower or HighPerformance. An unknown word such as "Turbo" is warned
// about in lower case and also yields HighPerformance.
TEST(Environment, PowerTable) {
    using P = gpu::PowerPreference;
    struct Case {
        std::optional<std::string> value;
        P expected;
        std::string aviso;
    };
    const Case cases[] = {
        {std::nullopt, P::HighPerformance, ""},
        {"", P::HighPerformance, ""},
        {"low", P::LowPower, ""},
        {"Ahorro", P::LowPower, ""},
        {"integrada", P::LowPower, ""},
        {"high", P::HighPerformance, ""},
        {"alto", P::HighPerformance, ""},
        {" DISCRETA", P::HighPerformance, ""},
        {"Turbo", P::HighPerformance,
         "orvane-hal: ORVANE_WGPU_POWER=«turbo» no reconocido; uso HighPerformance\n"},
    };
    for (const auto& c : cases) {
        Variable v("ORVANE_WGPU_POWER", c.value);
        P r{};
        std::string warnings = warnings_from([&] { r = power_preference_override(); });
        EXPECT_EQ(r, c.expected) << c.value.value_or("<unset>");
        EXPECT_EQ(warnings, c.aviso) << c.value.value_or("<unset>");
    }
}

// The memory hint depends on both the variable and the adapter. With no usable value, a Cpu
// adapter gets MemoryUsage, and discrete or integrated GPUs get Performance. An unknown word warns
// "autodetecto" and then follows that same rule, so "poca" gives Performance on the discrete
// adapter and MemoryUsage on the Cpu one. A recognised word overrides the device type in both
// directions.
TEST(Environment, MemoryTable) {
    using M = gpu::MemoryHints;
    // The three adapters differ only in device type, so only the type can change the autodetected
    // hint.
    const gpu::AdapterInfo cpu{"cpu", gpu::Backend::Vulkan, gpu::DeviceType::Cpu};
    const gpu::AdapterInfo discrete{"d", gpu::Backend::Vulkan, gpu::DeviceType::DiscreteGpu};
    const gpu::AdapterInfo integrated{"i", gpu::Backend::Vulkan, gpu::DeviceType::IntegratedGpu};
    struct Case {
        std::optional<std::string> value;
        gpu::AdapterInfo adapter_info;
        M expected;
        std::string aviso;
    };
    const Case cases[] = {
        {std::nullopt, cpu, M::MemoryUsage, ""},
        {std::nullopt, discrete, M::Performance, ""},
        {std::nullopt, integrated, M::Performance, ""},
        {"", cpu, M::MemoryUsage, ""},
        {"RAM", discrete, M::MemoryUsage, ""},
        {"low", discrete, M::MemoryUsage, ""},
        {"min", discrete, M::MemoryUsage, ""},
        {"memoria", discrete, M::MemoryUsage, ""},
        {"perf", cpu, M::Performance, ""},
        {"Performance", cpu, M::Performance, ""},
        {"velocidad", cpu, M::Performance, ""},
        {"poca", discrete, M::Performance,
         "orvane-hal: ORVANE_WGPU_MEM=«poca» no reconocido; autodetecto\n"},
        {"poca", cpu, M::MemoryUsage,
         "orvane-hal: ORVANE_WGPU_MEM=«poca» no reconocido; autodetecto\n"},
    };
    for (const auto& c : cases) {
        Variable v("ORVANE_WGPU_MEM", c.value);
        M r{};
        std::string warnings = warnings_from([&] { r = resolver_memory_hint(c.adapter_info); });
        EXPECT_EQ(r, c.expected) << c.value.value_or("<unset>");
        EXPECT_EQ(warnings, c.aviso) << c.value.value_or("<unset>");
    }
}

// limites_para builds the requested limits from the adapter's. The 1D and 3D texture dimensions
// are taken as they are. The 2D one is lowered to the largest power of two not above the adapter's
// value. Bind groups, uniform buffer binding size, push constants and non-sampler bindings get
// fixed values whatever the adapter reports.
TEST(DeviceLimits, TextureDimensionsFromTheAdapter) {
    gpu::Limits a = gpu::Limits::webgpu_default();
    a.max_texture_dimension_1d = 12345;
    a.max_texture_dimension_3d = 777;
    a.max_bind_groups = 8;  // the adapter's other values do not matter
    a.max_push_constant_size = 256;
    // Worked cases of the power-of-two rule: 16000 and 10000 both lie between 8192 and 16384, so
    // each gives 8192. 3 gives 2, while 16384, 1 and 0 stay as they are. UINT32_MAX gives
    // 0x80000000, the highest single bit of 32.
    for (auto [given, requested] : {std::pair<uint32_t, uint32_t>{16000, 8192},
                                    {16384, 16384},
                                    {0, 0},
                                    {10000, 8192},
                                    {1, 1},
                                    {3, 2},
                                    {UINT32_MAX, 0x80000000u}}) {
        a.max_texture_dimension_2d = given;
        gpu::Limits l = limites_para(a);
        EXPECT_EQ(l.max_texture_dimension_2d, requested) << given;
        EXPECT_EQ(l.max_texture_dimension_1d, 12345u);
        EXPECT_EQ(l.max_texture_dimension_3d, 777u);
        EXPECT_EQ(l.max_bind_groups, 4u);
        EXPECT_EQ(l.max_uniform_buffer_binding_size, 65536u);
        EXPECT_EQ(l.max_push_constant_size, 0u);
        EXPECT_EQ(l.max_non_sampler_bindings, 1'000'000u);
    }
}

// Display texts are for people; debug texts spell the variant name with its payload quoted.
// SurfaceError::of builds a bare kind, while other carries a free text.
TEST(Errors, DisplayAndDebugTexts) {
    EXPECT_EQ(HalError::no_adapter().display(), "no GPU adapter available");
    EXPECT_EQ(HalError::no_adapter().debug(), "NoAdapter");
    EXPECT_EQ(HalError::request_device("x").display(), "request_device failed: x");
    EXPECT_EQ(HalError::request_device("x").debug(), "RequestDevice(\"x\")");
    EXPECT_EQ(HalError::create_surface("y").display(), "create_surface failed: y");
    EXPECT_EQ(HalError::create_surface("y").debug(), "CreateSurface(\"y\")");
    using K = SurfaceError::Kind;
    const std::pair<K, std::string> texts[] = {
        {K::Lost, "surface lost"},
        {K::Outdated, "surface outdated"},
        {K::OutOfMemory, "surface out of memory"},
        {K::Timeout, "surface timeout"},
        {K::Occluded, "ventana tapada (no es falla: saltear el cuadro)"},
        {K::DeviceLost, "device lost (full GPU-stack rebuild required)"},
    };
    // Occluded is worded as a frame to skip rather than a failure, and DeviceLost as needing a
    // rebuild of the whole GPU stack.
    for (auto& [k, t] : texts) EXPECT_EQ(SurfaceError::of(k).display(), t);
    EXPECT_EQ(SurfaceError::of(K::Occluded).debug(), "Occluded");
    EXPECT_EQ(SurfaceError::other("z").display(), "surface error: z");
    EXPECT_EQ(SurfaceError::other("z").debug(), "Other(\"z\")");
}

using TF = gpu::TextureFormat;

// objetivo_pedido returns the colour target asked for through ORVANE_COLOR. Unset or empty means
// no request and no warning. Several spellings reach each target after trimming and lower-casing.
// An unknown word warns and asks for Srgb8 instead of returning nothing.
TEST(Format, ColourTargetTable) {
    struct Case {
        std::optional<std::string> value;
        std::optional<ColorTarget> expected;
        std::string aviso;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, ""},
        {"", std::nullopt, ""},
        {"8", ColorTarget::Srgb8, ""},
        {"sRGB", ColorTarget::Srgb8, ""},
        {"srgb8", ColorTarget::Srgb8, ""},
        {"10", ColorTarget::Rgb10, ""},
        {"10bit", ColorTarget::Rgb10, ""},
        {"rgb10", ColorTarget::Rgb10, ""},
        {"f16", ColorTarget::Float16, ""},
        {" HDR ", ColorTarget::Float16, ""},
        {"float16", ColorTarget::Float16, ""},
        {"Rojo", ColorTarget::Srgb8, "orvane-hal: ORVANE_COLOR=«rojo» no reconocido; uso srgb8\n"},
    };
    for (const auto& c : cases) {
        Variable v("ORVANE_COLOR", c.value);
        std::optional<ColorTarget> r;
        std::string warnings = warnings_from([&] { r = objetivo_pedido(); });
        EXPECT_EQ(r, c.expected) << c.value.value_or("<unset>");
        EXPECT_EQ(warnings, c.aviso) << c.value.value_or("<unset>");
    }
}

// elegir_formato picks by its own preference within the requested tier, not by the order the
// surface lists formats, so Bgra8Unorm wins over an earlier Rgba8Unorm. In the mixed list, each
// target takes the format of its own tier. An sRGB-encoded format is not a candidate for Srgb8, so
// a list holding only Bgra8UnormSrgb yields nothing.
TEST(Format, TierOrderDecides) {
    const std::vector<TF> rgba_before{TF::Rgba8Unorm, TF::Bgra8Unorm};
    EXPECT_EQ(elegir_formato(rgba_before, ColorTarget::Srgb8), TF::Bgra8Unorm);
    const std::vector<TF> mixed{TF::Rgba16Float, TF::Rgb10a2Unorm, TF::Rgba8Unorm};
    EXPECT_EQ(elegir_formato(mixed, ColorTarget::Srgb8), TF::Rgba8Unorm);
    EXPECT_EQ(elegir_formato(mixed, ColorTarget::Rgb10), TF::Rgb10a2Unorm);
    EXPECT_EQ(elegir_formato(mixed, ColorTarget::Float16), TF::Rgba16Float);
    const std::vector<TF> srgb_only{TF::Bgra8UnormSrgb};
    EXPECT_EQ(elegir_formato(srgb_only, ColorTarget::Srgb8), std::nullopt);
}

// formato_de_swapchain combines the request with what the surface offers and reports under the
// label it is given. A granted request reports "concedido". A request whose tier is missing falls
// to another offered format and reports both the missing and the offered lists. With no request
// nothing is reported, and a lone sRGB format is still used. An empty offer gives no format, and
// that is reported only when something was requested.
TEST(Format, SwapchainChoiceAndReports) {
    const std::vector<TF> offered{TF::Bgra8UnormSrgb, TF::Bgra8Unorm, TF::Rgb10a2Unorm};
    struct Case {
        std::optional<std::string> color;
        std::vector<TF> offered;
        std::optional<TF> expected;
        std::string aviso;
    };
    const Case cases[] = {
        {"f16", offered, TF::Rgb10a2Unorm,
         "orvane-hal[ventana]: ORVANE_COLOR=float16 DEGRADADO a rgb10a2unorm: la surface no "
         "ofrece ninguno de [rgba16float]; ofrece [bgra8unorm-srgb, bgra8unorm, rgb10a2unorm]\n"},
        {"10", offered, TF::Rgb10a2Unorm,
         "orvane-hal[ventana]: ORVANE_COLOR=rgb10 concedido: rgb10a2unorm\n"},
        {"8", offered, TF::Bgra8Unorm,
         "orvane-hal[ventana]: ORVANE_COLOR=srgb8 concedido: bgra8unorm\n"},
        {std::nullopt, {TF::Rgba8Unorm, TF::Bgra8Unorm}, TF::Bgra8Unorm, ""},
        {std::nullopt, {TF::Bgra8UnormSrgb}, TF::Bgra8UnormSrgb, ""},
        {"", {TF::Bgra8UnormSrgb}, TF::Bgra8UnormSrgb, ""},
        {std::nullopt, {}, std::nullopt, ""},
        {"8",
         {},
         std::nullopt,
         "orvane-hal[ventana]: ORVANE_COLOR=srgb8: la surface no ofrece ningún formato\n"},
        {"10",
         {TF::Bgra8UnormSrgb},
         TF::Bgra8UnormSrgb,
         "orvane-hal[ventana]: ORVANE_COLOR=rgb10 DEGRADADO a bgra8unorm-srgb: la surface no "
         "ofrece ninguno de [rgb10a2unorm]; ofrece [bgra8unorm-srgb]\n"},
        // An unknown word is warned about once, then targets 8-bit and reports.
        {"azul",
         {TF::Rgba8Unorm},
         TF::Rgba8Unorm,
         "orvane-hal: ORVANE_COLOR=«azul» no reconocido; uso srgb8\n"
         "orvane-hal[ventana]: ORVANE_COLOR=srgb8 concedido: rgba8unorm\n"},
    };
    for (const auto& c : cases) {
        Variable v("ORVANE_COLOR", c.color);
        std::optional<TF> r;
        // The label passed here becomes the bracketed tag "[ventana]" in each report line.
        std::string warnings =
            warnings_from([&] { r = formato_de_swapchain(c.offered, "ventana"); });
        EXPECT_EQ(r, c.expected) << c.color.value_or("<unset>");
        EXPECT_EQ(warnings, c.aviso) << c.color.value_or("<unset>");
    }
}

// choose_present_mode treats unset, empty and unknown words alike: Mailbox if offered, otherwise
// Fifo. A named mode is taken when offered. When it is not, the answer is again Mailbox if
// offered, otherwise Fifo, even for an empty list, as "immediate" against fifo_mailbox and against
// none shows. "VSYNC" means Fifo, "novsync" means Immediate, and FifoRelaxed is matched with or
// without the underscore.
TEST(Presentation, PresentModeTable) {
    using PM = gpu::PresentMode;
    const std::vector<PM> all_modes{PM::Fifo, PM::FifoRelaxed, PM::Mailbox, PM::Immediate};
    const std::vector<PM> without_mailbox{PM::Fifo, PM::Immediate};
    const std::vector<PM> none{};
    const std::vector<PM> fifo_mailbox{PM::Fifo, PM::Mailbox};
    struct Case {
        std::optional<std::string> value;
        // Pointers let the cases share the vectors above, which outlive the whole loop.
        const std::vector<PM>* offered;
        PM expected;
    };
    const Case cases[] = {
        {std::nullopt, &all_modes, PM::Mailbox},
        {std::nullopt, &without_mailbox, PM::Fifo},
        {std::nullopt, &none, PM::Fifo},
        {"fifo", &all_modes, PM::Fifo},
        {"VSYNC", &all_modes, PM::Fifo},
        {"fifo_relaxed", &all_modes, PM::FifoRelaxed},
        {"fiforelaxed", &all_modes, PM::FifoRelaxed},
        {"mailbox", &without_mailbox, PM::Fifo},
        {"immediate", &without_mailbox, PM::Immediate},
        {"novsync", &all_modes, PM::Immediate},
        {"immediate", &none, PM::Fifo},
        {"Immediate", &fifo_mailbox, PM::Mailbox},
        {"rapido", &all_modes, PM::Mailbox},
        {"", &without_mailbox, PM::Fifo},
    };
    for (const auto& c : cases) {
        Variable v("ORVANE_PRESENT_MODE", c.value);
        PM r{};
        std::string warnings = warnings_from([&] { r = choose_present_mode(*c.offered); });
        EXPECT_EQ(r, c.expected) << c.value.value_or("<unset>");
        EXPECT_EQ(warnings, "");  // never a warning
    }
}

// loss_period accepts only a whole decimal number from 1 up to UINT64_MAX, optionally after one
// plus sign. Zero, a bare sign, a minus sign and trailing or inner characters give no period. So
// does 18446744073709551616, which is one past UINT64_MAX.
TEST(Loss, PeriodParsing) {
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"3", 3},
        {"+7", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"0", std::nullopt},
        {"+0", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-3", std::nullopt},
        {"3x", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(loss_period(text), expected) << text;
}

// scissor_for clips a float rectangle {x, y, width, height} to the target and turns it into whole
// pixels, giving nothing when no pixel is left. {-10,-10,50,50} in 100x100 keeps 0 to 40 on each
// axis, and {90,90,50,50} is cut to 10x10. Rectangles starting at x 100 or ending at x -10 lie
// outside. {0.2, width 0.5} covers no whole pixel. A NaN x yields x 0 across the full width, and
// huge sizes are held to the target.
TEST(Passes, ScissorRule) {
    EXPECT_EQ(scissor_for({-10, -10, 50, 50}, 100, 100), (Scissor{0, 0, 40, 40}));
    EXPECT_EQ(scissor_for({10.7f, 0, 20.6f, 5}, 100, 100), (Scissor{10, 0, 21, 5}));
    EXPECT_EQ(scissor_for({90, 90, 50, 50}, 100, 100), (Scissor{90, 90, 10, 10}));
    EXPECT_EQ(scissor_for({100, 0, 5, 5}, 100, 100), std::nullopt);
    EXPECT_EQ(scissor_for({-20, 0, 10, 10}, 100, 100), std::nullopt);
    EXPECT_EQ(scissor_for({0, 0, 0, 10}, 100, 100), std::nullopt);
    EXPECT_EQ(scissor_for({0.2f, 0, 0.5f, 10}, 100, 100), std::nullopt);
    EXPECT_EQ(scissor_for({NAN, 0, 10, 10}, 100, 100), (Scissor{0, 0, 100, 10}));
    EXPECT_EQ(scissor_for({0, 0, 1e30f, 1e30f}, 100, 100), (Scissor{0, 0, 100, 100}));
}

// The expected radii agree with three times sigma rounded up, at least 1 and at most 32. 2.0 gives
// 6, and 0.1 gives 0.3, so 1. 10.3 gives 30.9, so 31, and 10.6 gives 31.8, so 32. 20.0 gives 60,
// held to 32.
TEST(Passes, BlurRadius) {
    EXPECT_EQ(blur_radius(2.0f), 6u);
    EXPECT_EQ(blur_radius(20.0f), 32u);
    EXPECT_EQ(blur_radius(0.1f), 1u);
    EXPECT_EQ(blur_radius(10.67f), 32u);
    EXPECT_EQ(blur_radius(10.6f), 32u);
    EXPECT_EQ(blur_radius(10.3f), 31u);
}

// rect_a_ndc returns {left, top, right, bottom} in normalised device coordinates with y pointing
// up. For {50, 25, 100, 50} in 200x100: left is 50/200*2-1 = -0.5, top is 1-25/100*2 = 0.5, right
// is 150/200*2-1 = 0.5, and bottom is 1-75/100*2 = -0.5.
TEST(Passes, RectToNdc) {
    EXPECT_EQ(rect_a_ndc({0, 0, 200, 100}, 200, 100), (std::array<float, 4>{-1, 1, 1, -1}));
    EXPECT_EQ(rect_a_ndc({50, 25, 100, 50}, 200, 100),
              (std::array<float, 4>{-0.5f, 0.5f, 0.5f, -0.5f}));
    // A zero target size divides by 1.
    EXPECT_EQ(rect_a_ndc({0, 0, 1, 1}, 0, 0), (std::array<float, 4>{-1, 1, 1, -1}));
}

// overlay_blend_straight is true only for "straight", in any letter case and with surrounding
// spaces. Any other value, an empty value or an unset variable gives false.
TEST(Passes, OverlayBlendSwitch) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"straight", true}, {" STRAIGHT ", true},
        {"StRaIgHt", true},    {"premul", false},  {"", false},
    };
    for (auto& [value, expected] : cases) {
        Variable v("ORVANE_OVERLAY_BLEND", value);
        EXPECT_EQ(overlay_blend_straight(), expected) << value.value_or("<unset>");
    }
}
