// The runtime's core: resume and suspension, the main window's events, the loop's user
// events, accessibility, touch and the wheel, over boxed messages.
#include "orvane_ui/nucleo.hpp"

#include <tuple>
#include <utility>
#include <variant>

#include "orvane_compositor/hit.hpp"
#include "orvane_ui/a11y.hpp"
#include "orvane_ui/cuadro.hpp"
#include "orvane_ui/input_handlers.hpp"
#include "orvane_ui/perf.hpp"
#include "orvane_ui/secundaria.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

Nucleo::Nucleo(OpcionesRuntime opciones, platform::window::WindowAttributes attrs)
    : opciones_(std::move(opciones)), attrs_(std::move(attrs)) {}

Nucleo::~Nucleo() = default;

// Secondaries go first, as in suspended(), because their surfaces depend on the main window's
// device.
void Nucleo::cerrar() {
    secondaries_.clear();
    state_.reset();
}

void Nucleo::resumed(platform::window::EventLoop& loop) {
    // A second resume while a state exists keeps the current window and model.
    if (state_) return;
    eventloop::timing_hito("resumed:entrada");
    auto st = nuevo_estado();
    auto sink = sumidero_a11y();
    // construir_pila builds the window and the stack that draws it, and any failure it returns is
    // fatal with its step and detail.
    if (auto fallo = eventloop::construir_pila(*st, loop, attrs_, opciones_.a11y, sink,
                                               std::move(opciones_.hal)))
        eventloop::fatal(fallo->paso, fallo->detalle);
    // The model once the window and everything that draws it exist.
    poner_modelo(*st);
    if (eventloop::perf::boundary_hint()) st->detector.emplace();
    // The state is published only once the stack and model are in place; until then every handler
    // that checks state_ returns early.
    state_ = std::move(st);
}

void Nucleo::suspended(platform::window::EventLoop&) {
    secondaries_.clear();  // their surfaces live on the main window's device
    if (state_) {
        // The model is saved before the state that holds it is destroyed.
        guardar_modelo(*state_);
        state_.reset();
    }
    // A tracked finger is forgotten, so after a resume the next Started touch takes the pointer.
    touch_.reset();
}

void Nucleo::window_event(platform::window::EventLoop& loop, platform::window::WindowId id,
                          const platform::window::WindowEvent& e) {
    namespace ev = platform::window::ev;
    std::optional<eventloop::perf::CronometroOtros> tiempo;
    // The timer is a scoped object, so it measures this whole call; redraw requests are left out.
    if (!std::holds_alternative<ev::RedrawRequested>(e)) tiempo.emplace();
    // Events for a secondary window are routed by id to secondaria::evento and never reach the
    // main window's handling.
    for (std::size_t i = 0; i < secondaries_.size(); ++i)
        if (secondaries_[i].window->id() == id) return eventloop::secundaria::evento(*this, i, e);
    // Touches are turned into pointer events by touch() rather than handled directly.
    if (const auto* t = std::get_if<ev::Touch>(&e)) return touch(loop, *t);
    handle_primary_window_event(loop, e);
}

void Nucleo::user_wake(platform::window::EventLoop& loop) {
    // Drains every queued user event in one wake, each timed on its own. It stops as soon as one
    // has asked the loop to exit, leaving the rest queued.
    while (auto e = siguiente_evento()) {
        eventloop::perf::CronometroOtros tiempo;
        user_event(loop, std::move(*e));
        if (loop.exiting()) return;
    }
}

void Nucleo::about_to_wait(platform::window::EventLoop& loop) {
    eventloop::perf::CronometroOtros tiempo;
    eventloop::input::before_wait(*this, loop);
}

// With no state the message is dropped. Otherwise the model is updated, the cached frame is
// dropped and a redraw is requested, so the next frame is built from the new model.
void Nucleo::entregar(Mensaje msg, std::source_location donde) {
    if (!state_) return;
    entregar_en_arrastre(std::move(msg), donde);
    state_->invalidar_render();
    state_->window->request_redraw();
}

// Unlike entregar, this leaves the cached frame and the redraw to the caller. A state without a
// model is fatal.
void Nucleo::entregar_en_arrastre(Mensaje msg, std::source_location donde) {
    if (!state_) return;
    if (!hay_modelo()) eventloop::fatal("model");
    actualizar(std::move(msg), donde);
}

void Nucleo::abrir_secundaria(platform::window::EventLoop& loop, const ue::OpenWindow& o) {
    // A window already open with the same key is raised rather than duplicated, and this check
    // runs even without a main state.
    for (auto& s : secondaries_)
        if (s.key == o.key) return eventloop::secundaria::traer_al_frente(s);
    if (!state_) return;
    if (auto base =
            eventloop::secundaria::abrir(*state_, loop, o.key, o.title, o.width, o.height)) {
        SecondaryState s;
        // The assignment goes through the SecondaryBase part, so what abrir filled in moves across
        // while SecondaryState's own fields keep their defaults.
        static_cast<SecondaryBase&>(s) = std::move(*base);
        secondaries_.push_back(std::move(s));
    }
}

void Nucleo::user_event(platform::window::EventLoop& loop, UserEvent<Mensaje>&& e) {
    std::visit(
        [&](auto&& v) {
            using T = std::decay_t<decltype(v)>;
            // Each message goes through entregar, so each one drops the frame and requests a
            // redraw.
            if constexpr (std::is_same_v<T, ue::Msg<Mensaje>>) {
                entregar(std::move(v.msg));
            } else if constexpr (std::is_same_v<T, ue::Exit>) {
                loop.exit();
            } else if constexpr (std::is_same_v<T, ue::Minimize>) {
                if (state_) state_->window->set_minimized(v.minimize);
            } else if constexpr (std::is_same_v<T, ue::Fullscreen>) {
                if (state_) state_->window->set_fullscreen(v.enter);
            } else if constexpr (std::is_same_v<T, ue::Accessibility>) {
                accesibilidad(v.event);
            } else if constexpr (std::is_same_v<T, ue::FileDrop>) {
                archivo_soltado(std::move(v.path));
            } else if constexpr (std::is_same_v<T, ue::OpenWindow>) {
                abrir_secundaria(loop, v);
            } else if constexpr (std::is_same_v<T, ue::CloseWindow>) {
                // Removes every secondary with this key; an unknown key changes nothing.
                std::erase_if(secondaries_, [&](const auto& s) { return s.key == v.key; });
            }
            // Noop does nothing.
        },
        std::move(e.v));
}

// Drops are ignored without a state or a model, and nothing is delivered when archivo yields no
// message.
void Nucleo::archivo_soltado(std::string path) {
    if (!state_ || !hay_modelo()) return;
    if (auto m = archivo(std::move(path))) entregar(std::move(*m));
}

void Nucleo::accesibilidad(const platform::a11y::Event& e) {
    if (!state_) return;
    auto& st = *state_;
    // The first tree can only come from a rendered frame. Without one, a redraw is requested and
    // handle_redraw pushes the tree afterwards.
    if (std::holds_alternative<platform::a11y::InitialTreeRequested>(e)) {
        if (st.render_cache)
            push_a11y_tree();
        else
            st.window->request_redraw();
        return;
    }
    const auto* a = std::get_if<platform::a11y::ActionRequested>(&e);
    // Actions need the last frame's nodes and are dropped without them. indice_de checks the
    // target against nodes.size(), so a target outside it is ignored.
    if (!a || !st.render_cache) return;
    const auto& nodes = st.render_cache->mounted.nodes;
    const auto i = a11y::indice_de(a->target, nodes.size());
    if (!i) return;
    if (a->action == platform::a11y::Action::Click) {
        if (auto m = a11y::clic_accesible(nodes, st.render_cache->layout, *i))
            entregar(std::move(*m));
    } else if (a->action == platform::a11y::Action::Focus) {
        // Focus changes without a message to the model: only the cached frame is dropped and
        // redrawn to show it.
        st.foco = nodes[*i].focus_id;
        st.invalidar_render();
        st.window->request_redraw();
    }
}

// Offers the last frame's tree; the adapter builds it only while someone listens.
void Nucleo::push_a11y_tree() {
    auto& st = *state_;
    if (!st.a11y || !st.render_cache) return;
    if (!hay_modelo()) eventloop::fatal("model");
    auto construir = [&] {
        auto t = a11y::arbol_de(st.render_cache->mounted.nodes, st.render_cache->layout, st.foco);
        // The tree is built in window coordinates, and its origin is then set to the window's
        // position on screen.
        std::tie(t.origin_x, t.origin_y) = eventloop::origen_en_pantalla(*st.window);
        return t;
    };
    // The builder is passed uncalled, and update_if_active decides whether to run it.
    st.a11y->update_if_active(construir);
}

void Nucleo::touch(platform::window::EventLoop& loop, const platform::window::ev::Touch& t) {
    namespace ev = platform::window::ev;
    using P = platform::window::TouchPhase;
    // One finger drives the pointer: the first Started finger owns it until it ends or is
    // cancelled, and other fingers are ignored. A new Started for the same finger presses again.
    const bool propio = touch_ && *touch_ == t.finger;
    if (t.phase == P::Started && (!touch_ || propio)) {
        touch_ = t.finger;
        // The cursor moves before the press so the press lands on the touched point. On end the
        // cursor likewise moves to the last point before the release.
        handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
        handle_primary_window_event(loop, ev::MouseInput{platform::window::ElementState::Pressed,
                                                         platform::window::MouseButton::Left});
    } else if (t.phase == P::Moved && propio) {
        handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
    } else if ((t.phase == P::Ended || t.phase == P::Cancelled) && propio) {
        touch_.reset();
        handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
        handle_primary_window_event(loop, ev::MouseInput{platform::window::ElementState::Released,
                                                         platform::window::MouseButton::Left});
    }
}

void Nucleo::handle_primary_window_event(platform::window::EventLoop& loop,
                                         const platform::window::WindowEvent& e) {
    namespace ev = platform::window::ev;
    namespace input = eventloop::input;
    // A close request is handled even without a state, and it exits the whole loop.
    if (std::holds_alternative<ev::CloseRequested>(e)) {
        loop.exit();
        return;
    }
    if (!state_) return;
    auto& st = *state_;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ev::Resized>) {
                // The surface takes the new size before the redraw that draws into it.
                st.surface->resize(v.width, v.height);
                st.window->request_redraw();
            } else if constexpr (std::is_same_v<T, ev::ScaleFactorChanged>) {
                st.window->request_redraw();
            } else if constexpr (std::is_same_v<T, ev::RedrawRequested>) {
                handle_redraw();
                // When a redraw left rehacer_gpu set, the GPU stack is rebuilt right after that
                // frame.
                if (state_ && state_->rehacer_gpu) rebuild_gpu_after_device_loss();
            } else if constexpr (std::is_same_v<T, ev::CursorMoved>) {
                input::pointer_moved(*this, v.x, v.y);
            } else if constexpr (std::is_same_v<T, ev::MouseInput>) {
                using B = platform::window::MouseButton;
                if (v.state == platform::window::ElementState::Released) {
                    if (v.button == B::Left) input::handle_left_release(*this);
                } else if (v.button == B::Left) {
                    input::handle_left_press(*this);
                } else if (v.button == B::Right) {
                    input::handle_right_press(*this);
                } else if (v.button == B::Middle) {
                    input::handle_middle_press(*this);
                }
            } else if constexpr (std::is_same_v<T, ev::KeyboardInput>) {
                input::handle_keyboard_input(*this, loop, v);
            } else if constexpr (std::is_same_v<T, ev::ModifiersChanged>) {
                // Only the latest modifiers are kept; process_wheel reads control from here for
                // Ctrl+wheel zoom.
                st.modifiers = {v.modifiers.shift, v.modifiers.control, v.modifiers.alt,
                                v.modifiers.logo};
            } else if constexpr (std::is_same_v<T, ev::Focused>) {
                if (!v.focused) input::focus_lost(*this);
            } else if constexpr (std::is_same_v<T, ev::PinchGesture>) {
                input::pinch(*this, v);
            } else if constexpr (std::is_same_v<T, ev::RotationGesture>) {
                input::rotation(*this, v);
            } else if constexpr (std::is_same_v<T, ev::DroppedFile>) {
                archivo_soltado(v.path);
            } else if constexpr (std::is_same_v<T, ev::MouseWheel>) {
                const auto [dx, dy] = eventloop::unidades_rueda(v.dx, v.dy, v.pixels);
                // With no frame to hit-test, deltas add up in pending_wheel. Ticks of (0,3) and
                // (0,2) before any frame give (0,5), which is applied once after the next redraw.
                if (!st.render_cache) {
                    auto& p = st.pending_wheel;
                    p = std::pair{(p ? p->first : 0.0f) + dx, (p ? p->second : 0.0f) + dy};
                    st.window->request_redraw();
                } else {
                    process_wheel(dx, dy);
                }
            }
        },
        e);
}

void Nucleo::handle_redraw() {
    // The accessibility tree is pushed only when the redraw helper reports true.
    if (eventloop::redraw::handle_redraw(*this)) push_a11y_tree();
    // A frame that ended early (its acquire failed) left no tree: the wheel waits for the next
    // one.
    if (state_->pending_wheel && state_->render_cache) {
        // Cleared before use, so these deltas are applied only once.
        const auto [dx, dy] = *state_->pending_wheel;
        state_->pending_wheel.reset();
        process_wheel(dx, dy);
    }
}

// Ctrl+wheel zooms the node under the pointer; otherwise the scroll chain there gets it.
void Nucleo::process_wheel(float dx, float dy) {
    namespace hit = orvane_compositor::render::hit;
    auto& st = *state_;
    if (!st.render_cache) return;
    // Hit tests use the last known cursor position.
    const float x = float(st.cursor_x), y = float(st.cursor_y);
    if (st.modifiers.control) {
        // arbol_toque picks the tree to test for nodes that can zoom. On a hit, on_zoom gets a
        // factor derived from dy and the pointer in the node's own coordinates.
        const auto a = eventloop::input::arbol_toque(*st.render_cache, x, y, hit::HitPred::Zoom);
        const auto& nodes = a.nodes;
        const auto& layout = a.layout;
        if (const auto i = hit::hit_test_pred(nodes, layout, x, y, hit::HitPred::Zoom)) {
            const auto r = layout.get(nodes[*i].layout_node);
            // A node with no layout rect gets local coordinates (0,0).
            const float lx = r ? x - r->x : 0.0f, ly = r ? y - r->y : 0.0f;
            if (auto m = (*nodes[*i].on_zoom)(1, eventloop::input::factor_rueda(dy), lx, ly))
                entregar(std::move(*m));
            // A zoom hit takes the wheel even when its callback returns no message. With no hit,
            // Ctrl+wheel falls through to scrolling.
            return;
        }
    }
    const auto a =
        eventloop::input::arbol_toque(*st.render_cache, [&](const auto& n, const auto& l) {
            return !hit::hit_test_scroll_chain(n, l, x, y).empty();
        });
    // The scroll chain under the pointer takes dx and dy, and its messages are returned; an empty
    // result means nothing scrolled, so no redraw follows.
    auto mensajes = hit::consume_scroll_chain(
        a.nodes, hit::hit_test_scroll_chain(a.nodes, a.layout, x, y), dx, dy);
    if (mensajes.empty()) return;
    if (!hay_modelo()) eventloop::fatal("model");
    // Every scroll message updates the model first, then a single invalidation and redraw covers
    // them all.
    for (auto& m : mensajes) actualizar(std::move(m), std::source_location::current());
    st.invalidar_render();
    st.window->request_redraw();
}

void Nucleo::rebuild_gpu_after_device_loss() {
    if (!state_) return;
    // Secondaries are passed as base pointers so their surfaces are rebuilt along with the main
    // stack. The frame is dropped only when the rebuild reports success.
    std::vector<SecondaryBase*> sec;
    for (auto& s : secondaries_) sec.push_back(&s);
    if (eventloop::rehacer_pila_gpu(*state_, sec)) state_->invalidar_render();
}

EstadoNucleo::EstadoNucleo() = default;
EstadoNucleo::~EstadoNucleo() = default;

// The mounted tree and layout move into the saved slots before the cache is cleared. With no
// cache, the saved slots keep what they held.
void EstadoNucleo::invalidar_render() {
    if (!render_cache) return;
    montado_guardado = std::move(render_cache->mounted);
    tabla_guardada = std::move(render_cache->layout);
    render_cache.reset();
}

}  // namespace orvane_ui
