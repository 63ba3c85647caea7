/*
 * Opens, raises and draws secondary windows that share the main state's GPU objects. abrir creates
 * a window and its surface, queues a first redraw and gives the window its own typesetter, layout
 * tree and key. For each frame, acquire either returns a frame or reacts to the surface error.
 * presentar then renders the scene, paints GPU layers onto the same target and presents it. A lost
 * device sets st.rehacer_gpu and asks both windows to redraw.
 */
#include <utility>

#include "orvane_compositor/over.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/redraw.hpp"
#include "orvane_ui/secundaria_base.hpp"

namespace orvane_ui::eventloop::secundaria {

namespace {
constexpr platform::vector::Color NEGRO{0, 0, 0, 1};
}

std::optional<SecundariaBase> abrir(EstadoBase& st, platform::window::EventLoop& loop,
                                    std::uint64_t key, const std::string& titulo,
                                    std::uint32_t ancho, std::uint32_t alto) {
    platform::window::WindowAttributes a;
    a.title = titulo;
    a.width = ancho;
    a.height = alto;
    auto w = loop.create_window(a);
    if (!w) {
        orvane_hal::aviso::escribir("open_window: no pude crear la ventana: " + w.error());
        return std::nullopt;
    }
    // The surface is built from the new window before that window is moved into the result. Either
    // failure logs a warning and yields nullopt, keeping nothing.
    auto surface = orvane_hal::WinitSurface::create(*st.hal, *w);
    if (!surface) {
        orvane_hal::aviso::escribir("open_window: no pude crear la surface: " +
                                    surface.error().display());
        return std::nullopt;
    }
    SecundariaBase s;
    s.window = std::move(*w);
    s.surface.emplace(std::move(*surface));
    // Queues a redraw so the new window gets its first frame.
    s.window->request_redraw();
    s.typesetter = std::make_unique<orvane_text::Typesetter>();
    s.arbol = std::make_unique<orvane_layout::LayoutTree>();
    s.key = key;
    return s;
}

void traer_al_frente(SecundariaBase& s) {
    // Raising is skipped while the window is minimized.
    if (!s.window->minimized()) s.window->raise();
}

std::optional<orvane_hal::Frame> acquire(EstadoBase& st, SecundariaBase& s) {
    auto frame = s.surface->acquire();
    if (frame) return std::move(*frame);
    switch (frame.error().kind) {
        // An occluded surface is left alone and no redraw is requested, so this window draws again
        // only when something else asks for it.
        case orvane_hal::SurfaceError::Kind::Occluded:
            break;
        case orvane_hal::SurfaceError::Kind::DeviceLost:
            s.window->request_redraw();
            st.rehacer_gpu = true;
            st.window->request_redraw();
            break;
        default:
            // Any other error reconfigures the surface at its current size and asks for another
            // attempt on the next redraw.
            s.surface->resize(s.surface->width(), s.surface->height());
            s.window->request_redraw();
            break;
    }
    return std::nullopt;
}

void presentar(EstadoBase& st, SecundariaBase& s, orvane_hal::Frame frame,
               orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout) {
    // A scene render error is only logged; GPU layers and present still run after it.
    if (auto r = st.renderer->render(*st.hal, s.scene, frame, NEGRO); !r)
        orvane_hal::aviso::escribir("render secundario error: " + r.error().display());
    platform::gpu::CommandEncoder enc =
        st.hal->device.create_command_encoder("orvane-ui-sec-gpu");
    // Commands are finished and submitted only when paint_gpu returns true; otherwise the encoder
    // is dropped unsubmitted.
    if (orvane_compositor::render::capas::paint_gpu(nodes, layout, &st.hal->device,
                                                    &st.hal->queue, &enc, &frame.target_view(),
                                                    frame.width, frame.height)) {
        std::vector<platform::gpu::CommandBuffer> bufs;
        bufs.push_back(enc.finish());
        st.hal->queue.submit(std::move(bufs));
    }
    notificar_present(*s.window);
    s.surface->present(std::move(frame), *st.hal);
}

}  // namespace orvane_ui::eventloop::secundaria
