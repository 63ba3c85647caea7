#pragma once
// The runtime over an application type: the thin part of the event-loop handler that holds
// the model and the message channel and calls the application's operations; everything else
// is the core's (runtime_core.hpp), compiled once. And the entry `run`.
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "orvane_hal/hal.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/boxing.hpp"
#include "orvane_ui/gpu_stack.hpp"
#include "orvane_ui/rueda.hpp"
#include "orvane_ui/runtime_core.hpp"
#include "orvane_ui/runtime_state.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

// An event of the loop with its message boxed.
template <class M>
UserEvent<BoxedMsg> unboxed_type(UserEvent<M>&& e) {
    return std::visit(
        [](auto&& v) -> UserEvent<BoxedMsg> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, user_events::Msg<M>>)
                return {user_events::Msg<BoxedMsg>{BoxedMsg::of(std::move(v.msg))}};
            else
                return {std::move(v)};
        },
        std::move(e.v));
}

// What depends on the message type only: the loop's channel, the tasks' handle, and messages
// coming in; shared by every application of that message type.
template <class M>
class TypedRuntimeCore : public RuntimeCore {
  public:
    TypedRuntimeCore(platform::window::EventLoop& loop, RuntimeOptions options,
                     platform::window::WindowAttributes attrs)
        : RuntimeCore(std::move(options), std::move(attrs)),
          channel_(std::make_shared<Channel<M>>(loop.waker())),
          handle_(Handle<M>::proxy(channel_)) {}
    ~TypedRuntimeCore() override {
        channel_->close();
        close();
    }

    const Handle<M>& handle() const { return handle_; }

    // A message for update, as if a task had posted it; dropped without a state.
    void dispatch_model(M msg, std::source_location donde = std::source_location::current()) {
        RuntimeCore::dispatch_model(BoxedMsg::of(std::move(msg)), donde);
    }
    void dispatch_model_during_drag(M msg,
                                    std::source_location donde = std::source_location::current()) {
        RuntimeCore::dispatch_model_during_drag(BoxedMsg::of(std::move(msg)), donde);
    }
    void dispatch_and_render_secondary(std::size_t i, M msg) {
        RuntimeCore::dispatch_and_render_secondary(i, BoxedMsg::of(std::move(msg)));
    }

  protected:
    // The runtime's handle posts to its loop: a headless or lifted one stops the program.
    void check_handle() const {
        if (std::holds_alternative<typename Handle<M>::Headless>(handle_.kind))
            eventloop::handle_without_loop();
        if (std::holds_alternative<typename Handle<M>::Lifted>(handle_.kind))
            eventloop::handle_lifted();
    }
    platform::a11y::EventSink a11y_sink() override {
        std::weak_ptr<Channel<M>> channel = channel_;
        return [channel](platform::a11y::Event e) {
            if (auto c = channel.lock())
                c->send(UserEvent<M>{user_events::Accessibility{std::move(e)}});
        };
    }
    std::optional<UserEvent<BoxedMsg>> next_event() override {
        auto e = channel_->try_recv();
        if (!e) return std::nullopt;
        return unboxed_type(std::move(*e));
    }

    std::shared_ptr<Channel<M>> channel_;
    Handle<M> handle_;
};

template <App A>
class Runtime : public TypedRuntimeCore<typename A::Msg> {
    using Base = TypedRuntimeCore<typename A::Msg>;

  public:
    using Msg = typename A::Msg;
    using Model = typename A::Model;
    using StateT = RuntimeState<A>;

    explicit Runtime(platform::window::EventLoop& loop, RuntimeOptions options = {})
        : Base(loop, std::move(options),
               eventloop::window_attributes(A::TITULO, A::ANCHO, A::ALTO)) {}

    // The main window's state, while one exists.
    StateT* state() { return static_cast<StateT*>(RuntimeCore::state()); }
    const StateT* state() const { return static_cast<const StateT*>(RuntimeCore::state()); }
    const std::optional<Model>& kept_model() const { return kept_model_; }

    bool has_model() const override {
        const auto* st = state();
        return st && st->model.has_value();
    }
    orvane_compositor::View<BoxedMsg> boxed_view() override {
        return boxing::wrap(eventloop::vigia::aplicar_view<A>(model()));
    }
    std::optional<orvane_compositor::View<BoxedMsg>> boxed_view_overlay() override {
        return boxing::wrap(eventloop::vigia::aplicar_view_overlay<A>(model()));
    }
    orvane_compositor::View<BoxedMsg> boxed_view_secondary() override {
        return boxing::wrap(A::view_secondary(model()));
    }
    std::optional<BoxedMsg> boxed_on_key(const orvane_entrada::KeyEvent& k) override {
        return boxing::box_optional(A::on_key(model(), k));
    }
    std::size_t view_size() const override { return sizeof(orvane_compositor::View<Msg>); }

  protected:
    std::unique_ptr<CoreState> new_state() override { return std::make_unique<StateT>(); }
    void put_model(CoreState& e) override {
        auto& st = static_cast<StateT&>(e);
        this->check_handle();
        if (kept_model_) {
            st.model = std::move(kept_model_);
            kept_model_.reset();
        } else {
            st.model.emplace(eventloop::vigia::aplicar_init<A>(this->handle_));
        }
    }
    void keep_model(CoreState& e) override {
        kept_model_ = std::move(static_cast<StateT&>(e).model);
    }
    void boxed_update(BoxedMsg msg, const std::source_location& donde) override {
        auto& st = *state();
        Model m = std::move(*st.model);
        st.model.reset();
        st.model.emplace(eventloop::vigia::aplicar_update<A>(
            std::move(m), std::move(msg).template take<Msg>(), this->handle_, donde));
    }
    std::optional<BoxedMsg> boxed_on_file_drop(std::string path) override {
        return boxing::box_optional(A::on_file_drop(model(), std::move(path)));
    }

  private:
    const Model& model() {
        if (!state()->model) eventloop::fatal("model");
        return *state()->model;
    }

    std::optional<Model> kept_model_;
};

// The toolkit's entry: returns when the main window is closed.
template <App A>
void run() {
    eventloop::ignore_sigpipe();
    eventloop::timing_hito("run:entrada");
    rueda::sembrar_politica_rueda();
    platform::window::EventLoop loop = eventloop::create_loop_or_exit();
    // The GPU context comes up on its own thread while the window is made and the fonts load;
    // the first resume waits for it. Started after the window system, whose libraries would
    // otherwise wait for the drivers' to load.
    eventloop::EarlyHal hal = orvane_hal::Hal::begin_early();
    std::optional<std::string> error;
    {
        Runtime<A> runtime(loop, RuntimeOptions{atspi_adapter, std::move(hal)});
        auto r = loop.run(runtime);
        if (!r) error = r.error();
    }
    if (error) eventloop::loop_ended_with_error(*error);
}

}  // namespace orvane_ui
