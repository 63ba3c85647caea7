#pragma once
// The message-independent state of the main window and the accessibility adapters it can
// have. Its GPU stack is built in gpu_stack.hpp, the frame's own steps are in redraw.hpp.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvane_compositor/anim.hpp"
#include "orvane_compositor/hero.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/mounted.hpp"
#include "orvane_compositor/repaint_cache.hpp"
#include "orvane_compositor/ripple.hpp"
#include "orvane_compositor/sugerencia.hpp"
#include "orvane_entrada/entrada.hpp"
#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_raster/renderer.hpp"
#include "orvane_text/typesetter.hpp"
#include "orvane_ui/secondary_base.hpp"
#include "orvane_ui/text_selection.hpp"
#include "orvane_ui/window_events.hpp"
#include "platform_a11y/a11y.hpp"
#include "platform_vector/scene.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

// Makes the window's accessibility adapter; it posts through the sink.
using A11yFactory =
    std::function<std::unique_ptr<platform::a11y::Adapter>(platform::a11y::EventSink sink)>;
std::unique_ptr<platform::a11y::Adapter> null_adapter(platform::a11y::EventSink sink);
// The desktop's screen readers, through AT-SPI2: the program's adapter.
std::unique_ptr<platform::a11y::Adapter> atspi_adapter(platform::a11y::EventSink sink);

enum class GpuWork : std::uint8_t { No, Yes, Unset };

// The main window's state that does not depend on the application's types.
struct StateBase {
    std::shared_ptr<platform::window::Window> window;
    std::unique_ptr<platform::a11y::Adapter> a11y;
    std::optional<orvane_hal::Hal> hal;
    std::optional<orvane_hal::WinitSurface> surface;
    std::optional<orvane_raster::Renderer> renderer;
    platform::vector::Scene scene;
    std::optional<orvane_hal::OverlayCompositor> overlay;
    std::optional<orvane_hal::BlurCompositor> blur;
    std::optional<orvane_hal::ColorFilterCompositor> filter;
    std::unique_ptr<orvane_text::Typesetter> typesetter;
    orvane_compositor::render::cache::RepaintCache repaint;
    orvane_compositor::anim::AnimRegistry animations;
    orvane_compositor::anim::SizeAnimRegistry size_anims;
    orvane_compositor::hero::HeroRegistry heroes;
    orvane_compositor::ripple::RippleRegistry ripples;
    // Only while the boundary report is switched on.
    std::optional<orvane_compositor::sugerencia::DetectorBoundaries> detector;

    // The over-layer pass's texture, kept while its size holds, and the fingerprint of the
    // over scene it holds.
    struct ScratchOver {
        platform::gpu::Texture texture;
        platform::gpu::TextureView view;
        std::uint32_t width = 0, height = 0;
    };
    std::optional<ScratchOver> over_scratch;
    std::optional<std::uint64_t> last_over_fingerprint;
    // What the last "[over]" scratch line saw: the six stream hashes and the path coordinates.
    std::array<std::uint64_t, 6> over_debug_streams{};
    std::vector<float> over_debug_coords;

    orvane_layout::LayoutTree layout_tree;      // the retained tree the incremental mount fills
    orvane_layout::LayoutTree hit_layout_tree;  // for mounts outside the frame
    std::optional<orvane_compositor::render::retenido::RetainedLayout> retained_layout;
    std::optional<orvane_layout::ComputedLayout> kept_layout;

    struct Fingerprint {
        std::uint64_t value = 0;
        std::uint32_t width = 0, height = 0;
    };
    std::optional<Fingerprint> last_fingerprint;
    bool animating = false;
    bool ripple = false;
    bool overlay_on = false;
    GpuWork gpu_work = GpuWork::Unset;
    std::uint32_t last_width = 0, last_height = 0;
    std::uint32_t acquire_failures = 0;
    bool rebuild_gpu = false;
    // After a failed rebuild: when the next attempt may run, and how long the wait was. A
    // rebuild that cannot succeed is retried at a bounded rate and reported once.
    struct GpuRetry {
        std::chrono::steady_clock::time_point at;
        std::chrono::steady_clock::duration wait;
    };
    std::optional<GpuRetry> gpu_retry;
    // While something animates, when the next frame is due, one display interval after the
    // previous one began.
    std::optional<std::chrono::steady_clock::time_point> next_frame;
    std::chrono::steady_clock::duration display_interval =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / 60.0));

    // The runtime's clock. Input deadlines, drag samples, the key repeat and the frame's
    // animation instant all read it, so a test can move time itself.
    std::function<std::chrono::steady_clock::time_point()> clock = [] {
        return std::chrono::steady_clock::now();
    };
    std::chrono::steady_clock::time_point now() const { return clock(); }

    double cursor_x = 0, cursor_y = 0;
    orvane_entrada::Modifiers modifiers;
    std::optional<std::uint64_t> focus;
    std::optional<TextSelection> selection;
    // Wheel movement (scroll units) that arrived while no frame's tree existed.
    std::optional<std::pair<float, float>> pending_wheel;
};

}  // namespace orvane_ui
