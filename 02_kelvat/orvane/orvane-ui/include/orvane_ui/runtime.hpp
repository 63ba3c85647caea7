#pragma once
// The runtime over an application type: the thin part of the event-loop handler that holds
// the model and the message channel and calls the application's operations; everything else
// is the core's (nucleo.hpp), compiled once. And the entry `run`.
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "orvane_hal/hal.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/envoltura.hpp"
#include "orvane_ui/estado.hpp"
#include "orvane_ui/gpu_stack.hpp"
#include "orvane_ui/nucleo.hpp"
#include "orvane_ui/rueda.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

// An event of the loop with its message boxed.
template <class M>
UserEvent<Mensaje> sin_tipo(UserEvent<M>&& e) {
    return std::visit(
        [](auto&& v) -> UserEvent<Mensaje> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ue::Msg<M>>)
                return {ue::Msg<Mensaje>{Mensaje::de(std::move(v.msg))}};
            else
                return {std::move(v)};
        },
        std::move(e.v));
}

// What depends on the message type only: the loop's channel, the tasks' handle, and messages
// coming in; shared by every application of that message type.
template <class M>
class NucleoDe : public Nucleo {
  public:
    NucleoDe(platform::window::EventLoop& loop, OpcionesRuntime opciones,
             platform::window::WindowAttributes attrs)
        : Nucleo(std::move(opciones), std::move(attrs)),
          canal_(std::make_shared<Canal<M>>(loop.waker())),
          handle_(Handle<M>::proxy(canal_)) {}
    ~NucleoDe() override {
        canal_->cerrar();
        cerrar();
    }

    const Handle<M>& handle() const { return handle_; }

    // A message for update, as if a task had posted it; dropped without a state.
    void entregar(M msg, std::source_location donde = std::source_location::current()) {
        Nucleo::entregar(Mensaje::de(std::move(msg)), donde);
    }
    void entregar_en_arrastre(M msg, std::source_location donde = std::source_location::current()) {
        Nucleo::entregar_en_arrastre(Mensaje::de(std::move(msg)), donde);
    }

  protected:
    // The runtime's handle posts to its loop: a headless or lifted one stops the program.
    void comprobar_handle() const {
        if (std::holds_alternative<typename Handle<M>::Headless>(handle_.kind))
            eventloop::handle_sin_loop();
        if (std::holds_alternative<typename Handle<M>::Lifted>(handle_.kind))
            eventloop::handle_lifteado();
    }
    platform::a11y::EventSink sumidero_a11y() override {
        std::weak_ptr<Canal<M>> canal = canal_;
        return [canal](platform::a11y::Event e) {
            if (auto c = canal.lock()) c->send(UserEvent<M>{ue::Accessibility{std::move(e)}});
        };
    }
    std::optional<UserEvent<Mensaje>> siguiente_evento() override {
        auto e = canal_->try_recv();
        if (!e) return std::nullopt;
        return sin_tipo(std::move(*e));
    }

    std::shared_ptr<Canal<M>> canal_;
    Handle<M> handle_;
};

template <App A>
class Runtime : public NucleoDe<typename A::Msg> {
    using Base = NucleoDe<typename A::Msg>;

  public:
    using Msg = typename A::Msg;
    using Model = typename A::Model;
    using Estado = RuntimeState<A>;

    explicit Runtime(platform::window::EventLoop& loop, OpcionesRuntime opciones = {})
        : Base(loop, std::move(opciones),
               eventloop::atributos_ventana(A::TITULO, A::ANCHO, A::ALTO)) {}

    // The main window's state, while one exists.
    Estado* state() { return static_cast<Estado*>(Nucleo::state()); }
    const Estado* state() const { return static_cast<const Estado*>(Nucleo::state()); }
    const std::optional<Model>& kept_model() const { return kept_model_; }

    bool hay_modelo() const override {
        const auto* st = state();
        return st && st->model.has_value();
    }
    orvane_compositor::View<Mensaje> vista() override {
        return envoltura::envolver(eventloop::vigia::aplicar_view<A>(modelo()));
    }
    std::optional<orvane_compositor::View<Mensaje>> vista_overlay() override {
        return envoltura::envolver(eventloop::vigia::aplicar_view_overlay<A>(modelo()));
    }
    orvane_compositor::View<Mensaje> vista_secundaria() override {
        return envoltura::envolver(A::view_secondary(modelo()));
    }
    std::optional<Mensaje> tecla(const orvane_entrada::KeyEvent& k) override {
        return envoltura::opcional(A::on_key(modelo(), k));
    }
    std::size_t tam_view() const override { return sizeof(orvane_compositor::View<Msg>); }

  protected:
    std::unique_ptr<EstadoNucleo> nuevo_estado() override { return std::make_unique<Estado>(); }
    void poner_modelo(EstadoNucleo& e) override {
        auto& st = static_cast<Estado&>(e);
        this->comprobar_handle();
        if (kept_model_) {
            st.model = std::move(kept_model_);
            kept_model_.reset();
        } else {
            st.model.emplace(eventloop::vigia::aplicar_init<A>(this->handle_));
        }
    }
    void guardar_modelo(EstadoNucleo& e) override {
        kept_model_ = std::move(static_cast<Estado&>(e).model);
    }
    void actualizar(Mensaje msg, const std::source_location& donde) override {
        auto& st = *state();
        Model m = std::move(*st.model);
        st.model.reset();
        st.model.emplace(eventloop::vigia::aplicar_update<A>(
            std::move(m), std::move(msg).template tomar<Msg>(), this->handle_, donde));
    }
    std::optional<Mensaje> archivo(std::string path) override {
        return envoltura::opcional(A::on_file_drop(modelo(), std::move(path)));
    }

  private:
    const Model& modelo() {
        if (!state()->model) eventloop::fatal("model");
        return *state()->model;
    }

    std::optional<Model> kept_model_;
};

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
