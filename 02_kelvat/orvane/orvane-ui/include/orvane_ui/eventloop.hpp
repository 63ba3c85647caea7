#pragma once
// The message-independent state of the main window, the steps that build and rebuild its GPU
// stack, timing marks and fatal stops. The frame's own steps are in redraw.hpp.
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
#include "orvane_ui/secundaria_base.hpp"
#include "orvane_ui/seleccion.hpp"
#include "platform_a11y/a11y.hpp"
#include "platform_vector/scene.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

// Makes the window's accessibility adapter; it posts through the sink.
using FabricaA11y =
    std::function<std::unique_ptr<platform::a11y::Adapter>(platform::a11y::EventSink sink)>;
std::unique_ptr<platform::a11y::Adapter> adaptador_nulo(platform::a11y::EventSink sink);
// The desktop's screen readers, through AT-SPI2: the program's adapter.
std::unique_ptr<platform::a11y::Adapter> adaptador_atspi(platform::a11y::EventSink sink);

// The toolkit's key event for a key of the window layer.
orvane_entrada::Key tecla_de_winit(const platform::window::LogicalKey& key);
orvane_entrada::KeyEvent evento_tecla(const platform::window::ev::KeyboardInput& k);

enum class GpuWork : std::uint8_t { No, Si, Unset };

// The main window's state that does not depend on the application's types.
struct EstadoBase {
    std::shared_ptr<platform::window::Window> window;
    std::unique_ptr<platform::a11y::Adapter> a11y;
    std::optional<orvane_hal::Hal> hal;
    std::optional<orvane_hal::WinitSurface> surface;
    std::optional<orvane_raster::Renderer> renderer;
    platform::vector::Scene scene;
    std::optional<orvane_hal::OverlayCompositor> overlay;
    std::optional<orvane_hal::BlurCompositor> blur;
    std::optional<orvane_hal::ColorFilterCompositor> filtro;
    std::unique_ptr<orvane_text::Typesetter> typesetter;
    orvane_compositor::render::cache::RepaintCache repaint;
    orvane_compositor::anim::AnimRegistry animaciones;
    orvane_compositor::anim::SizeAnimRegistry tamanos;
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
    std::optional<std::uint64_t> ultima_huella_over;
    // What the last "[over]" scratch line saw: the six stream hashes and the path coordinates.
    std::array<std::uint64_t, 6> over_debug_tramos{};
    std::vector<float> over_debug_coords;

    orvane_layout::LayoutTree arbol;      // the retained tree the incremental mount fills
    orvane_layout::LayoutTree arbol_hit;  // for mounts outside the frame
    std::optional<orvane_compositor::render::retenido::RetainedLayout> retenido;
    std::optional<orvane_layout::ComputedLayout> tabla_guardada;

    struct Huella {
        std::uint64_t valor = 0;
        std::uint32_t ancho = 0, alto = 0;
    };
    std::optional<Huella> ultima_huella;
    bool animando = false;
    bool ripple = false;
    bool overlay_activo = false;
    GpuWork gpu_work = GpuWork::Unset;
    std::uint32_t ultimo_ancho = 0, ultimo_alto = 0;
    std::uint32_t fallos_acquire = 0;
    bool rehacer_gpu = false;
    // After a failed rebuild: when the next attempt may run, and how long the wait was. A
    // rebuild that cannot succeed is retried at a bounded rate and reported once.
    struct ReintentoGpu {
        std::chrono::steady_clock::time_point cuando;
        std::chrono::steady_clock::duration espera;
    };
    std::optional<ReintentoGpu> reintento_gpu;
    // While something animates, when the next frame is due, one display interval after the
    // previous one began.
    std::optional<std::chrono::steady_clock::time_point> proximo_cuadro;
    std::chrono::steady_clock::duration intervalo_pantalla =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / 60.0));

    // The runtime's clock. Input deadlines, drag samples, the key repeat and the frame's
    // animation instant all read it, so a test can move time itself.
    std::function<std::chrono::steady_clock::time_point()> reloj = [] {
        return std::chrono::steady_clock::now();
    };
    std::chrono::steady_clock::time_point ahora() const { return reloj(); }

    double cursor_x = 0, cursor_y = 0;
    orvane_entrada::Modifiers modifiers;
    std::optional<std::uint64_t> foco;
    std::optional<TextSelection> selection;
    // Wheel movement (scroll units) that arrived while no frame's tree existed.
    std::optional<std::pair<float, float>> pending_wheel;
};

namespace eventloop {

// A wheel delta in scroll units: a line is one unit, 20 pixels of a touchpad are one; turning
// towards the user is positive, unless the policy flag for that kind of device is natural.
std::pair<float, float> unidades_rueda(double x, double y, bool pixeles);

// ORVANE_TIMING present (any value): "[orvane-timing] {label} epoch_ms={ms}".
void timing_hito(std::string_view label);
// "primer-present", at most once per process.
void timing_primer_present();
void aviso_error(std::string_view texto);

// Steps of the resume that build the window and its GPU stack, in order; on failure the
// step's fatal text ("create window", "hal", "surface", "renderer") and the error.
struct FalloPila {
    std::string paso;
    std::string detalle;
};
// A GPU context whose bring-up started early (`orvane_hal::Hal::anticipar`).
using HalAnticipado = std::future<orvane_hal::Anticipo>;
// `anticipado`, when valid, is waited for and finished in place of bringing the context up
// here.
std::optional<FalloPila> construir_pila(EstadoBase& st, platform::window::EventLoop& loop,
                                        const platform::window::WindowAttributes& attrs,
                                        const FabricaA11y& fabrica, platform::a11y::EventSink sink,
                                        HalAnticipado anticipado = {});

// Rebuilds device, surface, renderer and compositors after a loss. Answers whether it
// succeeded (the caller then drops its render cache). After a failure the next attempt waits,
// twice as long each time up to a few seconds; a call before then only keeps the rebuild
// pending and the loop's wake-up set.
// The secondary windows get new surfaces on the new device; a window whose surface could not
// be remade keeps its old one.
bool rehacer_pila_gpu(EstadoBase& st, const std::vector<SecundariaBase*>& secundarias);

// The window's top-left corner on the screen; (0, 0) for a window of the fake back end.
std::pair<std::int32_t, std::int32_t> origen_en_pantalla(const platform::window::Window& w);

}  // namespace eventloop

}  // namespace orvane_ui
