#pragma once
// Window surfaces: the swap-chain format and present-mode choice, two intermediate textures
// everything is drawn into, acquire with its recovery, and present through a blit.
#include <concepts>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "orvane_hal/hal.hpp"
#include "platform_gpu/gpu.hpp"
#include "platform_record/result.hpp"

namespace orvane_hal {

struct SurfaceError {
    enum class Kind : uint8_t { Lost, Outdated, OutOfMemory, Timeout, Occluded, DeviceLost, Other };
    Kind kind = Kind::Other;
    std::string text;  // Other only

    static SurfaceError of(Kind k) { return {k, {}}; }
    static SurfaceError other(std::string t) { return {Kind::Other, std::move(t)}; }
    std::string display() const;
    std::string debug() const;
    bool operator==(const SurfaceError&) const = default;
};

// One acquired frame. Presenting consumes it; dropping it discards the image.
struct Frame {
    platform::gpu::SurfaceTexture surface_texture;
    platform::gpu::TextureView surface_view;
    platform::gpu::TextureView intermediate0;  // what the scene, passes and over-layers draw into
    platform::gpu::TextureView intermediate1;  // the caller's; the GPU layer never touches it
    uint32_t width = 0, height = 0;

    const platform::gpu::TextureView& target_view() const { return intermediate0; }
};

// What the runtime needs of a presentable target; resolved at build time.
template <class S>
concept Surface = requires(S s, uint32_t n, Frame f, const Hal& hal) {
    s.resize(n, n);
    { s.acquire() } -> std::same_as<platform::record::Result<Frame, SurfaceError>>;
    s.present(std::move(f), hal);
};

enum class ColorTarget : uint8_t { Srgb8, Rgb10, Float16 };
std::string_view color_target_name(ColorTarget o);

// ORVANE_COLOR (read on every call); warns about a value it does not know and takes 8-bit.
std::optional<ColorTarget> objetivo_pedido();
// First format of the target's tier list that is offered (tier order decides).
std::optional<platform::gpu::TextureFormat> elegir_formato(
    std::span<const platform::gpu::TextureFormat> offered, ColorTarget color_target);
std::string informe_formato(ColorTarget color_target,
                            std::optional<platform::gpu::TextureFormat> chosen,
                            std::span<const platform::gpu::TextureFormat> offered);
// The format for a swap chain; reports the choice when ORVANE_COLOR asked for something.
std::optional<platform::gpu::TextureFormat> formato_de_swapchain(
    std::span<const platform::gpu::TextureFormat> offered, std::string_view debug_label);
// ORVANE_PRESENT_MODE if offered; else mailbox if offered; else first-in-first-out.
platform::gpu::PresentMode choose_present_mode(std::span<const platform::gpu::PresentMode> offered);
// Configures under a validation scope; the error's text on failure.
platform::record::Result<void, std::string> configure_checked(
    platform::gpu::Device& device, platform::gpu::Surface& surface,
    const platform::gpu::SurfaceConfiguration& config);

struct Intermediate {
    platform::gpu::Texture texture;
    platform::gpu::TextureView view;
};
Intermediate create_intermediate(platform::gpu::Device& device, uint32_t width, uint32_t height);
platform::record::Result<Intermediate, std::string> create_intermediate_checked(
    platform::gpu::Device& device, uint32_t width, uint32_t height);

// ORVANE_SIMULATE_DEVICE_LOSS, fixed at the first call of the process: true on every N-th
// call over all surfaces.
bool simulate_device_loss_trip();
// The switch's value as a period: digits with an optional "+", greater than 0, no overflow.
std::optional<uint64_t> loss_period(std::string_view normalized);

class WinitSurface {
  public:
    // A native surface for the window from the context's instance, configured.
    static platform::record::Result<WinitSurface, HalError> create(
        const Hal& hal, std::shared_ptr<platform::gpu::Window> window);
    static platform::record::Result<WinitSurface, HalError> from_surface(
        const Hal& hal, std::shared_ptr<platform::gpu::Window> window,
        platform::gpu::Surface native);

    void resize(uint32_t width, uint32_t height);
    platform::record::Result<Frame, SurfaceError> acquire();
    void present(Frame frame, const Hal& hal);
    // Lets the native surface go now, so that the window is free for a new one. Afterwards
    // the surface may only be dropped or replaced; acquire answers DeviceLost.
    void soltar_vk_surface();

    uint32_t width() const { return config_.width; }
    uint32_t height() const { return config_.height; }
    const platform::gpu::SurfaceConfiguration& configuration() const { return config_; }
    bool has_surface() const { return native_.has_value(); }
    bool lost() const { return lost_; }

  private:
    WinitSurface(platform::gpu::TextureFormat formato, platform::gpu::Device device)
        : blitter_(device, formato) {}

    std::optional<platform::gpu::Surface> native_;
    platform::gpu::SurfaceConfiguration config_;
    Intermediate inter0_, inter1_;
    platform::gpu::TextureBlitter blitter_;
    std::shared_ptr<platform::gpu::Window> window_;
    platform::gpu::Device device_;
    platform::gpu::Instance instance_;
    bool lost_ = false;
};

// A surface made from raw native window and display handles; its format report is labelled
// "layer". It keeps the handles to make its native surface again.
class RawSurface {
  public:
    static platform::record::Result<RawSurface, HalError> from_surface(
        const Hal& hal, platform::gpu::Surface native, platform::gpu::RawHandles handles,
        uint32_t width, uint32_t height);
    // A new native surface from the handles, configured; replaces the old one on success.
    platform::record::Result<void, std::string> recreate();

    void resize(uint32_t width, uint32_t height);
    platform::record::Result<Frame, SurfaceError> acquire();
    void present(Frame frame, const Hal& hal);

    uint32_t width() const { return config_.width; }
    uint32_t height() const { return config_.height; }
    const platform::gpu::SurfaceConfiguration& configuration() const { return config_; }

  private:
    RawSurface(platform::gpu::Surface native, platform::gpu::TextureFormat formato,
               platform::gpu::Device device)
        : native_(std::move(native)), blitter_(device, formato) {}

    platform::gpu::Surface native_;
    platform::gpu::SurfaceConfiguration config_;
    Intermediate inter0_, inter1_;
    platform::gpu::TextureBlitter blitter_;
    platform::gpu::Device device_;
    platform::gpu::Instance instance_;
    platform::gpu::RawHandles handles_;
};

static_assert(Surface<WinitSurface>);
static_assert(Surface<RawSurface>);

}  // namespace orvane_hal
