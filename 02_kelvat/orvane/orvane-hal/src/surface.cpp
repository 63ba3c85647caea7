/*
 * Sets up window and raw-handle surfaces and hands out frames for them. Each surface picks a
 * swapchain format and present mode, configures the native surface, and keeps two Rgba8Unorm
 * intermediate textures at the configured size. Acquire pairs the next surface image with both
 * intermediates. Present blits intermediate 0 onto that image and presents it. When an image comes
 * back outdated or lost, acquire reconfigures once, recreating the native surface if that fails,
 * and otherwise reports DeviceLost. ORVANE_COLOR, ORVANE_PRESENT_MODE and
 * ORVANE_SIMULATE_DEVICE_LOSS steer the format tier, the present mode and a periodic simulated
 * loss.
 */
#include "orvane_hal/surface.hpp"

#include <algorithm>
#include <array>

#include "env.hpp"
#include "orvane_hal/aviso.hpp"

namespace orvane_hal {

namespace gpu = platform::gpu;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;
using TF = gpu::TextureFormat;

// Message text for logs; only Other carries its stored text.
std::string SurfaceError::display() const {
    switch (kind) {
        case Kind::Lost:
            return "surface lost";
        case Kind::Outdated:
            return "surface outdated";
        case Kind::OutOfMemory:
            return "surface out of memory";
        case Kind::Timeout:
            return "surface timeout";
        case Kind::Occluded:
            return "ventana tapada (no es falla: saltear el cuadro)";
        case Kind::DeviceLost:
            return "device lost (full GPU-stack rebuild required)";
        case Kind::Other:
            return "surface error: " + text;
    }
    return {};
}

// Debug name of the kind, with Other's text quoted.
std::string SurfaceError::debug() const {
    switch (kind) {
        case Kind::Lost:
            return "Lost";
        case Kind::Outdated:
            return "Outdated";
        case Kind::OutOfMemory:
            return "OutOfMemory";
        case Kind::Timeout:
            return "Timeout";
        case Kind::Occluded:
            return "Occluded";
        case Kind::DeviceLost:
            return "DeviceLost";
        case Kind::Other:
            return "Other(\"" + text + "\")";
    }
    return {};
}

// ---- format and present-mode choice ----------------------------------------------------

namespace {

// Format tiers by precision. A target tries its own tier first, then each narrower one.
constexpr std::array<TF, 2> TIER_8{TF::Bgra8Unorm, TF::Rgba8Unorm};
constexpr std::array<TF, 1> TIER_10{TF::Rgb10a2Unorm};
constexpr std::array<TF, 1> TIER_F16{TF::Rgba16Float};

// Only the formats that fully grant the target; used to tell a granted format from a degraded one.
std::span<const TF> own_tier(ColorTarget o) {
    switch (o) {
        case ColorTarget::Srgb8:
            return TIER_8;
        case ColorTarget::Rgb10:
            return TIER_10;
        case ColorTarget::Float16:
            return TIER_F16;
    }
    // Reached only by a value outside the enum, which is treated as Srgb8.
    return TIER_8;
}

// Tiers in order of preference, from the requested precision downwards. Float16 falls back through
// 10-bit to 8-bit.
std::vector<std::span<const TF>> tiers_of(ColorTarget o) {
    switch (o) {
        case ColorTarget::Srgb8:
            return {TIER_8};
        case ColorTarget::Rgb10:
            return {TIER_10, TIER_8};
        case ColorTarget::Float16:
            return {TIER_F16, TIER_10, TIER_8};
    }
    return {TIER_8};
}

// Bracketed, comma-separated format names for the degraded-format report.
std::string list(std::span<const TF> fs) {
    std::string s = "[";
    for (size_t i = 0; i < fs.size(); ++i) {
        if (i) s += ", ";
        s += gpu::format_name(fs[i]);
    }
    return s + "]";
}

bool contains_text(std::span<const TF> fs, TF f) {
    return std::find(fs.begin(), fs.end(), f) != fs.end();
}

}  // namespace

std::string_view color_target_name(ColorTarget o) {
    switch (o) {
        case ColorTarget::Srgb8:
            return "srgb8";
        case ColorTarget::Rgb10:
            return "rgb10";
        case ColorTarget::Float16:
            return "float16";
    }
    return "srgb8";
}

// Unset or blank gives nothing, so no report is written. An unknown value warns and still counts
// as a request for Srgb8, so it is reported.
std::optional<ColorTarget> objetivo_pedido() {
    auto v = env::lookup("ORVANE_COLOR");
    if (!v || v->empty()) return std::nullopt;
    if (*v == "8" || *v == "srgb" || *v == "srgb8") return ColorTarget::Srgb8;
    if (*v == "10" || *v == "10bit" || *v == "rgb10") return ColorTarget::Rgb10;
    if (*v == "f16" || *v == "hdr" || *v == "float16") return ColorTarget::Float16;
    aviso::escribir("orvane-hal: ORVANE_COLOR=«" + *v + "» no reconocido; uso srgb8");
    return ColorTarget::Srgb8;
}

// Tier order wins over offer order. With Float16 requested and offers {Rgba8Unorm, Rgb10a2Unorm},
// TIER_F16 has no match and TIER_10 yields Rgb10a2Unorm. Within a tier, the tier's own order
// decides, so Bgra8Unorm beats Rgba8Unorm.
std::optional<TF> elegir_formato(std::span<const TF> offered, ColorTarget color_target) {
    for (auto tier : tiers_of(color_target))
        for (TF f : tier)
            if (contains_text(offered, f)) return f;
    return std::nullopt;
}

// Three outcomes: nothing offered, granted when the chosen format is in the target's own tier, or
// degraded, which lists both the wanted and the offered formats.
std::string informe_formato(ColorTarget color_target, std::optional<TF> chosen,
                            std::span<const TF> offered) {
    std::string name(color_target_name(color_target));
    if (offered.empty() || !chosen)
        return "ORVANE_COLOR=" + name + ": la surface no ofrece ningún formato";
    if (contains_text(own_tier(color_target), *chosen))
        return "ORVANE_COLOR=" + name + " concedido: " + std::string(gpu::format_name(*chosen));
    return "ORVANE_COLOR=" + name + " DEGRADADO a " + std::string(gpu::format_name(*chosen)) +
           ": la surface no ofrece ninguno de " + list(own_tier(color_target)) + "; ofrece " +
           list(offered);
}

// Srgb8 is the default target. When no tier format is offered, the surface's first format is
// taken, so the result is empty only when nothing is offered. The report is written only when
// ORVANE_COLOR was set.
std::optional<TF> formato_de_swapchain(std::span<const TF> offered, std::string_view debug_label) {
    std::optional<ColorTarget> requested = objetivo_pedido();
    ColorTarget color_target = requested.value_or(ColorTarget::Srgb8);
    std::optional<TF> chosen = elegir_formato(offered, color_target);
    if (!chosen && !offered.empty()) chosen = offered.front();
    if (requested)
        aviso::escribir("orvane-hal[" + std::string(debug_label) +
                        "]: " + informe_formato(color_target, chosen, offered));
    return chosen;
}

// A requested mode is used only when the surface offers it. Unknown values leave `requested`
// empty. In both cases the choice falls to Mailbox if offered, otherwise Fifo.
gpu::PresentMode choose_present_mode(std::span<const gpu::PresentMode> offered) {
    auto offers = [&](gpu::PresentMode m) {
        return std::find(offered.begin(), offered.end(), m) != offered.end();
    };
    if (auto v = env::lookup("ORVANE_PRESENT_MODE")) {
        std::optional<gpu::PresentMode> requested;
        if (*v == "fifo" || *v == "vsync") requested = gpu::PresentMode::Fifo;
        if (*v == "fifo_relaxed" || *v == "fiforelaxed") requested = gpu::PresentMode::FifoRelaxed;
        if (*v == "mailbox") requested = gpu::PresentMode::Mailbox;
        if (*v == "immediate" || *v == "novsync") requested = gpu::PresentMode::Immediate;
        if (requested && offers(*requested)) return *requested;
    }
    return offers(gpu::PresentMode::Mailbox) ? gpu::PresentMode::Mailbox : gpu::PresentMode::Fifo;
}

Result<void, std::string> configure_checked(gpu::Device& device, gpu::Surface& surface,
                                            const gpu::SurfaceConfiguration& config) {
    // Validation errors raised by configure are collected by this scope and come back as text, not
    // through the device's uncaptured-error callback.
    device.push_error_scope(gpu::ErrorFilter::Validation);
    surface.configure(device, config);
    if (auto e = device.pop_error_scope()) return Err(e->display());
    return Ok{};
}

// Unchecked: no error scope is pushed here. The format is fixed at Rgba8Unorm, the format the
// passes render to.
Intermediate create_intermediate(gpu::Device& device, uint32_t width, uint32_t height) {
    gpu::TextureDescriptor d;
    d.label = "orvane-intermediate";
    d.size = {width, height, 1};
    d.format = TF::Rgba8Unorm;
    // The renderer draws into texture 0 and the passes sample it; present draws it onto the
    // surface image. Copy usages as well, so that its pixels can be read back or written.
    d.usage = gpu::usage::TEXTURE_BINDING | gpu::usage::STORAGE_BINDING |
              gpu::usage::RENDER_ATTACHMENT | gpu::usage::COPY_DST | gpu::usage::COPY_SRC;
    Intermediate i;
    i.texture = device.create_texture(d);
    i.view = i.texture.create_view();
    return i;
}

// Used by resize, where a failure must leave the old textures in place.
Result<Intermediate, std::string> create_intermediate_checked(gpu::Device& device, uint32_t width,
                                                              uint32_t height) {
    device.push_error_scope(gpu::ErrorFilter::Validation);
    Intermediate i = create_intermediate(device, width, height);
    if (auto e = device.pop_error_scope()) return Err(e->display());
    return i;
}

// ---- simulated device loss --------------------------------------------------------------

std::optional<uint64_t> loss_period(std::string_view s) {
    // Parses a decimal period with an optional leading '+' and digits only. "+250" gives 250; "",
    // "0", "-3" and "2.5" give nothing.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = uint64_t(c - '0');
        // Tests before multiplying. For integers, n > (UINT64_MAX - d) / 10 holds exactly when n *
        // 10 + d would exceed UINT64_MAX.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    // Zero would make the modulo below divide by zero, so it means off.
    if (n == 0) return std::nullopt;
    return n;
}

// The variable is read once, on the first call, and later changes are ignored. With period 3,
// calls 3, 6, 9 and so on trip. One counter is shared by every surface and thread, and it counts
// only while a period is set.
bool simulate_device_loss_trip() {
    static const std::optional<uint64_t> period = [] {
        auto v = env::lookup("ORVANE_SIMULATE_DEVICE_LOSS");
        return v ? loss_period(*v) : std::nullopt;
    }();
    static std::atomic<uint64_t> count{0};
    if (!period) return false;
    return (count.fetch_add(1, std::memory_order_relaxed) + 1) % *period == 0;
}

// ---- the window surface -----------------------------------------------------------------

namespace {

// Error text for a surface that lists no formats, naming the adapter's back end and device type.
std::string no_formats_text(const Hal& hal) {
    gpu::AdapterInfo info = hal.adapter.info();
    std::string b(gpu::backend_name(info.backend));
    return "la superficie no expone formatos (adapter " + b + "/" +
           std::string(gpu::device_type_name(info.device_type)) +
           "): el compositor no la soporta por " + b + " WSI";
}

gpu::SurfaceConfiguration new_configuration(gpu::TextureFormat formato, uint32_t w, uint32_t h,
                                            const gpu::SurfaceCapabilities& caps,
                                            gpu::CompositeAlphaMode alpha) {
    gpu::SurfaceConfiguration config;
    // The surface image is only rendered into, by the blit at present.
    config.usage = gpu::usage::RENDER_ATTACHMENT;
    config.format = formato;
    config.width = w;
    config.height = h;
    config.present_mode = choose_present_mode(caps.present_modes);
    // Asks for at most two frames queued ahead of display.
    config.desired_maximum_frame_latency = 2;
    config.alpha_mode = alpha;
    return config;
}

// The view is taken before the surface texture is moved into the frame. Width and height come from
// the configuration, which resize updates together with the intermediates.
Frame frame_for(gpu::SurfaceTexture st, const Intermediate& a, const Intermediate& b,
                const gpu::SurfaceConfiguration& config) {
    Frame f;
    f.surface_view = st.texture.create_view();
    f.surface_texture = std::move(st);
    f.intermediate0 = a.view;
    f.intermediate1 = b.view;
    f.width = config.width;
    f.height = config.height;
    return f;
}

// Intermediate texture 0 onto the surface image; texture 1 is not read.
void blit(const Hal& hal, const gpu::TextureBlitter& blitter, const Frame& frame,
          const char* debug_label) {
    // The blit is submitted at once, so it is queued before the caller presents the image.
    gpu::Device device = hal.device;
    gpu::CommandEncoder enc = device.create_command_encoder(debug_label);
    blitter.copy(device, enc, frame.intermediate0, frame.surface_view);
    gpu::Queue queue = hal.queue;
    queue.submit({enc.finish()});
}

}  // namespace

Result<WinitSurface, HalError> WinitSurface::create(const Hal& hal,
                                                    std::shared_ptr<gpu::Window> window) {
    // Uses the instance held by hal. recreate_for_window instead passes in a surface made by a new
    // instance.
    auto native = hal.instance.create_surface(window);
    if (!native) return Err(HalError::create_surface(native.error()));
    return from_surface(hal, std::move(window), std::move(*native));
}

Result<WinitSurface, HalError> WinitSurface::from_surface(const Hal& hal,
                                                          std::shared_ptr<gpu::Window> window,
                                                          gpu::Surface native) {
    // A minimised window can report 0. Sizes are clamped to 1 because a zero-sized configuration
    // is invalid.
    gpu::PhysicalSize size = window->physical_size();
    uint32_t w = std::max<uint32_t>(size.width, 1), h = std::max<uint32_t>(size.height, 1);
    gpu::SurfaceCapabilities caps = native.capabilities(hal.adapter);
    std::optional<TF> formato = formato_de_swapchain(caps.formats, "ventana");
    if (!formato) {
        if (caps.formats.empty()) return Err(HalError::create_surface(no_formats_text(hal)));
        formato = caps.formats.front();
    }
    // Takes the surface's first listed alpha mode, or Auto when none is listed. RawSurface instead
    // prefers modes that keep transparency.
    gpu::SurfaceConfiguration config = new_configuration(
        *formato, w, h, caps,
        caps.alpha_modes.empty() ? gpu::CompositeAlphaMode::Auto : caps.alpha_modes.front());
    gpu::Device device = hal.device;
    // The configuration is checked before the WinitSurface is built, so a failure returns an error
    // with no object left half made.
    if (auto r = configure_checked(device, native, config); !r)
        return Err(HalError::create_surface(r.error()));
    WinitSurface s(*formato, device);
    s.native_ = std::move(native);
    s.config_ = config;
    // Both intermediates match the configured size; they are created unchecked here, unlike in
    // resize.
    s.inter0_ = create_intermediate(device, w, h);
    s.inter1_ = create_intermediate(device, w, h);
    s.window_ = std::move(window);
    s.device_ = device;
    // The instance is kept so acquire can build a new native surface for the same window.
    s.instance_ = hal.instance;
    return s;
}

// Clamps to 1; an unchanged size returns at once, so repeated resize events cost nothing.
void WinitSurface::resize(uint32_t width, uint32_t height) {
    width = std::max<uint32_t>(width, 1);
    height = std::max<uint32_t>(height, 1);
    if (width == config_.width && height == config_.height) return;
    // Without a native surface this one is about to be replaced: leave it as it is.
    if (!native_) return;
    // Both textures are made before anything changes. If either fails, the surface logs, keeps its
    // old size and textures, and returns.
    auto a = create_intermediate_checked(device_, width, height);
    std::optional<Intermediate> b;
    std::string failure;
    if (a) {
        auto rb = create_intermediate_checked(device_, width, height);
        if (rb)
            b = std::move(*rb);
        else
            failure = rb.error();
    } else {
        failure = a.error();
    }
    if (!b) {
        aviso::escribir("orvane-hal: no se pudo crear la textura intermedia " +
                        std::to_string(width) + "x" + std::to_string(height) + " (" + failure +
                        "); me quedo en " + std::to_string(config_.width) + "x" +
                        std::to_string(config_.height));
        return;
    }
    // A failed configure only logs. The new size and textures stay, and acquire reconfigures if
    // the next image comes back outdated or lost.
    config_.width = width;
    config_.height = height;
    if (auto r = configure_checked(device_, *native_, config_); !r)
        aviso::escribir("orvane-hal: configure en resize falló (surface perdida?): " + r.error());
    inter0_ = std::move(*a);
    inter1_ = std::move(*b);
}

namespace {
// Maps an acquire status to an error, or to nothing so the caller carries on; Suboptimal is
// treated like Success. Outdated and Lost give nothing on the first try so the caller can recover.
// On the retry they become DeviceLost.
std::optional<SurfaceError> as_error(gpu::AcquireStatus s, bool retry) {
    switch (s) {
        case gpu::AcquireStatus::Success:
        case gpu::AcquireStatus::Suboptimal:
            return std::nullopt;
        case gpu::AcquireStatus::Timeout:
            return SurfaceError::of(SurfaceError::Kind::Timeout);
        case gpu::AcquireStatus::Occluded:
            return SurfaceError::of(SurfaceError::Kind::Occluded);
        case gpu::AcquireStatus::Validation:
            return SurfaceError::other(std::string(gpu::acquire_status_name(s)));
        case gpu::AcquireStatus::Outdated:
        case gpu::AcquireStatus::Lost:
            if (retry) return SurfaceError::of(SurfaceError::Kind::DeviceLost);
            return std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

Result<Frame, SurfaceError> WinitSurface::acquire() {
    using K = SurfaceError::Kind;
    // A loss flagged by present, then a simulated trip, then a dropped native surface each give
    // DeviceLost before the surface is touched.
    if (lost_) return Err(SurfaceError::of(K::DeviceLost));
    if (simulate_device_loss_trip()) return Err(SurfaceError::of(K::DeviceLost));
    if (!native_) return Err(SurfaceError::of(K::DeviceLost));

    gpu::CurrentTexture cur = native_->get_current_texture();
    if (auto e = as_error(cur.status, false)) return Err(*e);
    if (!cur.texture) {
        // Outdated or lost: one recovery per call.
        std::string answer(gpu::acquire_status_name(cur.status));
        // First reconfigures the current surface. Only if that fails is it dropped and a new one
        // built from the stored instance and window with the same configuration.
        if (auto r1 = configure_checked(device_, *native_, config_); !r1) {
            // Reset first, so that native_ stays empty if recreation fails and later acquires
            // return DeviceLost at once.
            native_.reset();
            std::string e2;
            auto fresh = instance_.create_surface(window_);
            if (!fresh) {
                e2 = "create_surface: " + fresh.error();
            } else if (auto r2 = configure_checked(device_, *fresh, config_); !r2) {
                e2 = r2.error();
            } else {
                native_ = std::move(*fresh);
            }
            if (!native_) {
                aviso::escribir("orvane-hal: reconfigurar tras " + answer + " falló (" +
                                r1.error() + "); recrear también falló (" + e2 + ") → DeviceLost");
                return Err(SurfaceError::of(K::DeviceLost));
            }
            aviso::escribir("orvane-hal: WinitSurface RECREADA tras " + answer +
                            " (reconfigure falló: " + r1.error() + ")");
        }
        // The single retry. A second Outdated or Lost is now DeviceLost, as is a missing image.
        cur = native_->get_current_texture();
        if (auto e = as_error(cur.status, true)) return Err(*e);
        if (!cur.texture) return Err(SurfaceError::of(K::DeviceLost));
    }
    return frame_for(std::move(*cur.texture), inter0_, inter1_, config_);
}

// The blit is always submitted first, then the flag set by the device-lost callback is checked. On
// loss the image is dropped unpresented and lost_ makes the next acquire return DeviceLost.
void WinitSurface::present(Frame frame, const Hal& hal) {
    blit(hal, blitter_, frame, "orvane-blit");
    if (DEVICE_PERDIDO_GLOBAL.load(std::memory_order_relaxed)) {
        lost_ = true;
        aviso::escribir(
            "orvane-hal: device perdido — no presento este frame; DeviceLost en el próximo "
            "acquire");
        return;  // the frame goes with its image unpresented
    }
    frame.surface_texture.present();
}

// Drops only the native surface. Acquire then reports DeviceLost, and resize does nothing, until
// the surface is replaced.
void WinitSurface::soltar_vk_surface() {
    native_.reset();
}

// ---- the raw surface ----------------------------------------------------------------------

Result<RawSurface, HalError> RawSurface::from_surface(const Hal& hal, gpu::Surface native,
                                                      gpu::RawHandles handles, uint32_t width,
                                                      uint32_t height) {
    // Zero sizes are clamped to 1, as for the window surface.
    uint32_t w = std::max<uint32_t>(width, 1), h = std::max<uint32_t>(height, 1);
    gpu::SurfaceCapabilities caps = native.capabilities(hal.adapter);
    std::optional<TF> formato = formato_de_swapchain(caps.formats, "layer");
    // Unlike the window path, an empty format list fails here with no further fallback.
    if (!formato) return Err(HalError::create_surface(no_formats_text(hal)));
    // Compositing with the windows below wants the alpha modes that keep transparency.
    gpu::CompositeAlphaMode alpha = gpu::CompositeAlphaMode::Auto;
    bool chosen = false;
    // Preference order is premultiplied, postmultiplied, inherit, then Auto. If none of these is
    // listed, the first listed mode is used; with an empty list, Auto.
    for (auto m : {gpu::CompositeAlphaMode::PreMultiplied, gpu::CompositeAlphaMode::PostMultiplied,
                   gpu::CompositeAlphaMode::Inherit, gpu::CompositeAlphaMode::Auto}) {
        if (std::find(caps.alpha_modes.begin(), caps.alpha_modes.end(), m) !=
            caps.alpha_modes.end()) {
            alpha = m;
            chosen = true;
            break;
        }
    }
    if (!chosen && !caps.alpha_modes.empty()) alpha = caps.alpha_modes.front();
    gpu::SurfaceConfiguration config = new_configuration(*formato, w, h, caps, alpha);
    gpu::Device device = hal.device;
    if (auto r = configure_checked(device, native, config); !r)
        return Err(HalError::create_surface(r.error()));
    RawSurface s(std::move(native), *formato, device);
    s.config_ = config;
    s.inter0_ = create_intermediate(device, w, h);
    s.inter1_ = create_intermediate(device, w, h);
    s.device_ = device;
    s.instance_ = hal.instance;
    // The handles are kept so recreate can build a new native surface from them.
    s.handles_ = handles;
    return s;
}

// On failure native_ is left unchanged; only a configured new surface replaces it.
Result<void, std::string> RawSurface::recreate() {
    auto fresh = instance_.create_surface_raw(handles_);
    if (!fresh) return Err("create_surface_unsafe: " + fresh.error());
    if (auto r = configure_checked(device_, *fresh, config_); !r) return Err(r.error());
    native_ = std::move(*fresh);
    return Ok{};
}

// Unlike the window surface, the new size is committed before configuring, so recreate configures
// at the new size. The intermediates are always rebuilt, unchecked, even when both configure and
// recreate fail.
void RawSurface::resize(uint32_t width, uint32_t height) {
    width = std::max<uint32_t>(width, 1);
    height = std::max<uint32_t>(height, 1);
    if (width == config_.width && height == config_.height) return;
    config_.width = width;
    config_.height = height;
    if (auto e1 = configure_checked(device_, native_, config_); !e1) {
        if (auto e2 = recreate(); e2)
            aviso::escribir(
                "orvane-hal: surface RECREADA en resize (reconfigure falló: " + e1.error() + ")");
        else
            aviso::escribir("orvane-hal: configure en resize falló (" + e1.error() +
                            "); recrear también falló (" + e2.error() + ")");
    }
    inter0_ = create_intermediate(device_, width, height);
    inter1_ = create_intermediate(device_, width, height);
}

// There is no lost_ check here; only the simulated trip or a failed recovery yields DeviceLost.
Result<Frame, SurfaceError> RawSurface::acquire() {
    using K = SurfaceError::Kind;
    if (simulate_device_loss_trip()) return Err(SurfaceError::of(K::DeviceLost));
    gpu::CurrentTexture cur = native_.get_current_texture();
    if (auto e = as_error(cur.status, false)) return Err(*e);
    if (!cur.texture) {
        std::string answer(gpu::acquire_status_name(cur.status));
        if (auto e1 = configure_checked(device_, native_, config_); !e1) {
            auto e2 = recreate();
            if (!e2) {
                aviso::escribir("orvane-hal: reconfigurar tras " + answer + " falló (" +
                                e1.error() + "); recrear también falló (" + e2.error() +
                                ") → DeviceLost");
                return Err(SurfaceError::of(K::DeviceLost));
            }
            aviso::escribir("orvane-hal: surface RECREADA tras " + answer +
                            " (reconfigure falló: " + e1.error() + ")");
        }
        // The retry does not classify its status: any result without an image becomes DeviceLost.
        cur = native_.get_current_texture();
        if (!cur.texture) return Err(SurfaceError::of(K::DeviceLost));
    }
    return frame_for(std::move(*cur.texture), inter0_, inter1_, config_);
}

// Presents unconditionally, without consulting the global device-lost flag that WinitSurface
// checks.
void RawSurface::present(Frame frame, const Hal& hal) {
    blit(hal, blitter_, frame, "orvane-blit-raw");
    frame.surface_texture.present();
}

}  // namespace orvane_hal
