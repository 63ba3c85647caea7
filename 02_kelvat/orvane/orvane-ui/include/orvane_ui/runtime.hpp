#pragma once
// The runtime: the event-loop handler over an application type and the entry `run`. The main
// window's state is in estado.hpp, the frame's message-typed glue in cuadro.hpp.
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "orvane_compositor/hit.hpp"
#include "orvane_ui/a11y.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/cuadro.hpp"
#include "orvane_ui/estado.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/perf.hpp"
#include "orvane_ui/rueda.hpp"
#include "orvane_ui/secundaria.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

struct OpcionesRuntime {
    FabricaA11y a11y;  // none: the null adapter
    // The GPU context of the first resume, if its bring-up was started before the loop.
    eventloop::HalAnticipado hal{};
};

template <App A>
class Runtime : public platform::window::Handler {
  public:
    using Msg = typename A::Msg;
    using Model = typename A::Model;
    using Estado = RuntimeState<A>;

    explicit Runtime(platform::window::EventLoop& loop, OpcionesRuntime opciones = {})
        : canal_(std::make_shared<Canal<Msg>>(loop.waker())),
          handle_(Handle<Msg>::proxy(canal_)),
          opciones_(std::move(opciones)) {}
    ~Runtime() override { canal_->cerrar(); }

    const Handle<Msg>& handle() const { return handle_; }
    // The main window's state, while one exists.
    Estado* state() { return state_.get(); }
    const std::optional<Model>& kept_model() const { return kept_model_; }

    void resumed(platform::window::EventLoop& loop) override {
        if (state_) return;
        eventloop::timing_hito("resumed:entrada");
        auto st = std::make_unique<Estado>();
        std::weak_ptr<Canal<Msg>> canal = canal_;
        auto sink = [canal](platform::a11y::Event e) {
            if (auto c = canal.lock()) c->send(UserEvent<Msg>{ue::Accessibility{std::move(e)}});
        };
        platform::window::WindowAttributes attrs;
        attrs.title = std::string(A::TITULO);
        attrs.width = A::ANCHO;
        attrs.height = A::ALTO;
        if (std::holds_alternative<typename Handle<Msg>::Headless>(handle_.kind))
            eventloop::fatal(
                "internal error: entered unreachable code: resumed sin event loop real");
        if (std::holds_alternative<typename Handle<Msg>::Lifted>(handle_.kind))
            eventloop::fatal(
                "internal error: entered unreachable code: el runtime nunca corre con un handle "
                "lifteado");
        // The model first: the application's loading task then runs while the GPU comes up.
        if (kept_model_) {
            st->model = std::move(kept_model_);
            kept_model_.reset();
        } else {
            st->model.emplace(eventloop::vigia::aplicar_init<A>(handle_));
        }
        if (auto fallo = eventloop::construir_pila(*st, loop, attrs, opciones_.a11y, sink,
                                                   std::move(opciones_.hal)))
            eventloop::fatal(fallo->paso, fallo->detalle);
        if (eventloop::perf::boundary_hint()) st->detector.emplace();
        state_ = std::move(st);
    }

    void suspended(platform::window::EventLoop&) override {
        secundarias_.clear();  // their surfaces live on the main window's device
        if (state_) {
            kept_model_ = std::move(state_->model);
            state_.reset();
        }
        touch_.reset();
    }

    void window_event(platform::window::EventLoop& loop, platform::window::WindowId id,
                      const platform::window::WindowEvent& e) override {
        namespace ev = platform::window::ev;
        std::optional<eventloop::perf::CronometroOtros> tiempo;
        if (!std::holds_alternative<ev::RedrawRequested>(e)) tiempo.emplace();
        for (std::size_t i = 0; i < secundarias_.size(); ++i)
            if (secundarias_[i].window->id() == id)
                return eventloop::secundaria::evento<A>(*this, i, e);
        if (const auto* t = std::get_if<ev::Touch>(&e)) return touch(loop, *t);
        handle_primary_window_event(loop, e);
    }

    void user_wake(platform::window::EventLoop& loop) override {
        while (auto e = canal_->try_recv()) {
            eventloop::perf::CronometroOtros tiempo;
            user_event(loop, std::move(*e));
            if (loop.exiting()) return;
        }
    }

    void about_to_wait(platform::window::EventLoop& loop) override {
        eventloop::perf::CronometroOtros tiempo;
        eventloop::input::before_wait<A>(*this, loop);
    }

    // A message for update, as if a task had posted it; dropped without a state.
    void entregar(Msg msg, std::source_location donde = std::source_location::current()) {
        if (!state_) return;
        entregar_en_arrastre(std::move(msg), donde);
        state_->invalidar_render();
        state_->window->request_redraw();
    }
    // A drag callback's message: the model only, since the frame calls view anyway while the
    // drag lasts.
    void entregar_en_arrastre(Msg msg,
                              std::source_location donde = std::source_location::current()) {
        if (!state_) return;
        if (!state_->model) eventloop::fatal("model");
        Model m = std::move(*state_->model);
        state_->model.reset();
        state_->model.emplace(
            eventloop::vigia::aplicar_update<A>(std::move(m), std::move(msg), handle_, donde));
    }

    std::vector<SecondaryState<A>>& secundarias() { return secundarias_; }

  private:
    void abrir_secundaria(platform::window::EventLoop& loop, const ue::OpenWindow& o) {
        for (auto& s : secundarias_)
            if (s.key == o.key) return eventloop::secundaria::traer_al_frente(s);
        if (!state_) return;
        if (auto base = eventloop::secundaria::abrir(*state_, loop, o.key, o.title, o.width,
                                                     o.height)) {
            SecondaryState<A> s;
            static_cast<SecundariaBase&>(s) = std::move(*base);
            secundarias_.push_back(std::move(s));
        }
    }

    void user_event(platform::window::EventLoop& loop, UserEvent<Msg>&& e) {
        std::visit(
            [&](auto&& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, ue::Msg<Msg>>) {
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
                    std::erase_if(secundarias_, [&](const auto& s) { return s.key == v.key; });
                }
                // Noop does nothing.
            },
            std::move(e.v));
    }

    void archivo_soltado(std::string path) {
        if (!state_ || !state_->model) return;
        if (auto m = A::on_file_drop(*state_->model, std::move(path))) entregar(std::move(*m));
    }

    void accesibilidad(const platform::a11y::Event& e) {
        if (!state_) return;
        auto& st = *state_;
        if (std::holds_alternative<platform::a11y::InitialTreeRequested>(e)) {
            if (st.render_cache)
                push_a11y_tree();
            else
                st.window->request_redraw();
            return;
        }
        const auto* a = std::get_if<platform::a11y::ActionRequested>(&e);
        if (!a || !st.render_cache) return;
        const auto& nodes = st.render_cache->mounted.nodes;
        const auto i = a11y::indice_de(a->target, nodes.size());
        if (!i) return;
        if (a->action == platform::a11y::Action::Click) {
            if (auto m = a11y::clic_accesible(nodes, st.render_cache->layout, *i))
                entregar(std::move(*m));
        } else if (a->action == platform::a11y::Action::Focus) {
            st.foco = nodes[*i].focus_id;
            st.invalidar_render();
            st.window->request_redraw();
        }
    }

    // Offers the last frame's tree; the adapter builds it only while someone listens.
    void push_a11y_tree() {
        auto& st = *state_;
        if (!st.a11y || !st.render_cache) return;
        if (!st.model) eventloop::fatal("model");
        auto construir = [&] {
            auto t =
                a11y::arbol_de(st.render_cache->mounted.nodes, st.render_cache->layout, st.foco);
            std::tie(t.origin_x, t.origin_y) = eventloop::origen_en_pantalla(*st.window);
            return t;
        };
        st.a11y->update_if_active(construir);
    }

    // The nodes and layout the user sees: the last frame's, also while it waits to be redrawn.
    const std::vector<orvane_compositor::MountedNode<Msg>>* nodos_visibles() const {
        if (state_->render_cache) return &state_->render_cache->mounted.nodes;
        if (state_->montado_guardado && state_->tabla_guardada)
            return &state_->montado_guardado->nodes;
        return nullptr;
    }
    const orvane_layout::ComputedLayout* tabla_visible() const {
        if (state_->render_cache) return &state_->render_cache->layout;
        if (state_->montado_guardado && state_->tabla_guardada) return &*state_->tabla_guardada;
        return nullptr;
    }

    void touch(platform::window::EventLoop& loop, const platform::window::ev::Touch& t) {
        namespace ev = platform::window::ev;
        using P = platform::window::TouchPhase;
        const bool propio = touch_ && *touch_ == t.finger;
        if (t.phase == P::Started && (!touch_ || propio)) {
            touch_ = t.finger;
            handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
            handle_primary_window_event(loop,
                                        ev::MouseInput{platform::window::ElementState::Pressed,
                                                       platform::window::MouseButton::Left});
        } else if (t.phase == P::Moved && propio) {
            handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
        } else if ((t.phase == P::Ended || t.phase == P::Cancelled) && propio) {
            touch_.reset();
            handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
            handle_primary_window_event(loop,
                                        ev::MouseInput{platform::window::ElementState::Released,
                                                       platform::window::MouseButton::Left});
        }
    }

    void handle_primary_window_event(platform::window::EventLoop& loop,
                                     const platform::window::WindowEvent& e) {
        namespace ev = platform::window::ev;
        namespace input = eventloop::input;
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
                    st.surface->resize(v.width, v.height);
                    st.window->request_redraw();
                } else if constexpr (std::is_same_v<T, ev::ScaleFactorChanged>) {
                    st.window->request_redraw();
                } else if constexpr (std::is_same_v<T, ev::RedrawRequested>) {
                    handle_redraw();
                    if (state_ && state_->rehacer_gpu) rebuild_gpu_after_device_loss();
                } else if constexpr (std::is_same_v<T, ev::CursorMoved>) {
                    input::pointer_moved<A>(*this, v.x, v.y);
                } else if constexpr (std::is_same_v<T, ev::MouseInput>) {
                    using B = platform::window::MouseButton;
                    if (v.state == platform::window::ElementState::Released) {
                        if (v.button == B::Left) input::handle_left_release<A>(*this);
                    } else if (v.button == B::Left) {
                        input::handle_left_press<A>(*this);
                    } else if (v.button == B::Right) {
                        input::handle_right_press<A>(*this);
                    } else if (v.button == B::Middle) {
                        input::handle_middle_press<A>(*this);
                    }
                } else if constexpr (std::is_same_v<T, ev::KeyboardInput>) {
                    input::handle_keyboard_input<A>(*this, loop, v);
                } else if constexpr (std::is_same_v<T, ev::ModifiersChanged>) {
                    st.modifiers = {v.modifiers.shift, v.modifiers.control, v.modifiers.alt,
                                    v.modifiers.logo};
                } else if constexpr (std::is_same_v<T, ev::Focused>) {
                    if (!v.focused) input::focus_lost<A>(*this);
                } else if constexpr (std::is_same_v<T, ev::PinchGesture>) {
                    input::pinch<A>(*this, v);
                } else if constexpr (std::is_same_v<T, ev::RotationGesture>) {
                    input::rotation<A>(*this, v);
                } else if constexpr (std::is_same_v<T, ev::DroppedFile>) {
                    archivo_soltado(v.path);
                } else if constexpr (std::is_same_v<T, ev::MouseWheel>) {
                    const auto [dx, dy] = eventloop::unidades_rueda(v.dx, v.dy, v.pixels);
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

    void handle_redraw() {
        if (eventloop::redraw::handle_redraw<A>(*state_)) push_a11y_tree();
        if (state_->pending_wheel) {
            const auto [dx, dy] = *state_->pending_wheel;
            state_->pending_wheel.reset();
            process_wheel(dx, dy);
        }
    }

    // Ctrl+wheel zooms the node under the pointer; otherwise the scroll chain there gets it.
    void process_wheel(float dx, float dy) {
        namespace hit = orvane_compositor::render::hit;
        auto& st = *state_;
        if (!st.render_cache) return;
        const auto& nodes = st.render_cache->mounted.nodes;
        const auto& layout = st.render_cache->layout;
        const float x = float(st.cursor_x), y = float(st.cursor_y);
        if (st.modifiers.control) {
            if (const auto i = hit::hit_test_pred(nodes, layout, x, y, hit::HitPred::Zoom)) {
                const auto r = layout.get(nodes[*i].layout_node);
                const float lx = r ? x - r->x : 0.0f, ly = r ? y - r->y : 0.0f;
                if (auto m = (*nodes[*i].on_zoom)(1, eventloop::input::factor_rueda(dy), lx, ly))
                    entregar(std::move(*m));
                return;
            }
        }
        auto mensajes = hit::consume_scroll_chain(
            nodes, hit::hit_test_scroll_chain(nodes, layout, x, y), dx, dy);
        if (mensajes.empty()) return;
        if (!st.model) eventloop::fatal("model");
        for (auto& m : mensajes) {
            Model actual = std::move(*st.model);
            st.model.reset();
            st.model.emplace(eventloop::vigia::aplicar_update<A>(
                std::move(actual), std::move(m), handle_, std::source_location::current()));
        }
        st.invalidar_render();
        st.window->request_redraw();
    }

    void rebuild_gpu_after_device_loss() {
        if (!state_) return;
        std::vector<SecundariaBase*> sec;
        for (auto& s : secundarias_) sec.push_back(&s);
        if (eventloop::rehacer_pila_gpu(*state_, sec)) state_->invalidar_render();
    }

    std::shared_ptr<Canal<Msg>> canal_;
    Handle<Msg> handle_;
    std::unique_ptr<Estado> state_;
    std::optional<Model> kept_model_;
    std::vector<SecondaryState<A>> secundarias_;  // in opening order
    std::optional<std::uint64_t> touch_;
    OpcionesRuntime opciones_;
};

namespace eventloop {
// The SDL loop, or the two texts and exit code 3.
platform::window::EventLoop crear_loop_o_salir();
[[noreturn]] void loop_termino_con_error(const std::string& error);
}  // namespace eventloop

// The toolkit's entry: returns when the main window is closed.
template <App A>
void run() {
    eventloop::ignorar_sigpipe();
    eventloop::timing_hito("run:entrada");
    rueda::sembrar_politica_rueda();
    platform::window::EventLoop loop = eventloop::crear_loop_o_salir();
    // The GPU context comes up on its own thread while the window is made and the fonts load;
    // the first resume waits for it. Started after the window system, whose libraries would
    // otherwise wait for the drivers' to load.
    eventloop::HalAnticipado hal = orvane_hal::Hal::anticipar();
    std::optional<std::string> error;
    {
        Runtime<A> runtime(loop, OpcionesRuntime{adaptador_atspi, std::move(hal)});
        auto r = loop.run(runtime);
        if (!r) error = r.error();
    }
    if (error) eventloop::loop_termino_con_error(*error);
}

}  // namespace orvane_ui
