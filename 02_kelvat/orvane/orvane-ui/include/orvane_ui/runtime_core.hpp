#pragma once
// The runtime's core: the event-loop handler of the main window and its secondary windows,
// over boxed messages, compiled once in the library. What depends on the application (its
// model, its message type and the contract's operations) sits behind the few virtual
// operations below, which the thin `Runtime<A>` of runtime.hpp implements.
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/boxed_msg.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/gpu_stack.hpp"
#include "orvane_ui/runtime_state.hpp"
#include "orvane_ui/secondary_state.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

struct RuntimeOptions {
    A11yFactory a11y;  // none: the null adapter
    // The GPU context of the first resume, if its bring-up was started before the loop.
    eventloop::EarlyHal hal{};
};

class RuntimeCore : public platform::window::Handler {
  public:
    RuntimeCore(RuntimeOptions options, platform::window::WindowAttributes attrs);
    RuntimeCore(const RuntimeCore&) = delete;
    RuntimeCore& operator=(const RuntimeCore&) = delete;
    ~RuntimeCore() override;

    // The main window's state, while one exists.
    CoreState* state() { return state_.get(); }
    const CoreState* state() const { return state_.get(); }

    void resumed(platform::window::EventLoop& loop) override;
    void suspended(platform::window::EventLoop& loop) override;
    void window_event(platform::window::EventLoop& loop, platform::window::WindowId id,
                      const platform::window::WindowEvent& e) override;
    void user_wake(platform::window::EventLoop& loop) override;
    void about_to_wait(platform::window::EventLoop& loop) override;

    // A message for update, as if a task had posted it; dropped without a state.
    void dispatch_model(BoxedMsg msg, std::source_location donde = std::source_location::current());
    // A drag callback's message: the model only, since the frame calls view anyway while the
    // drag lasts.
    void dispatch_model_during_drag(BoxedMsg msg,
                                    std::source_location donde = std::source_location::current());

    std::vector<SecondaryState>& secondaries() { return secondaries_; }
    // Draws the secondary window at index i (none there: nothing).
    void render_secondary(std::size_t i);
    // A message from the secondary window at index i: update, then that window again if it is
    // still open.
    void dispatch_and_render_secondary(std::size_t i, BoxedMsg msg);

    // The application's contract over the current state's model.
    virtual bool has_model() const = 0;
    virtual orvane_compositor::View<BoxedMsg> boxed_view() = 0;
    virtual std::optional<orvane_compositor::View<BoxedMsg>> boxed_view_overlay() = 0;
    virtual orvane_compositor::View<BoxedMsg> boxed_view_secondary() = 0;
    virtual std::optional<BoxedMsg> boxed_on_key(const orvane_entrada::KeyEvent& k) = 0;
    // sizeof the application's view type, for the performance report.
    virtual std::size_t view_size() const = 0;

  protected:
    // A new, empty state of the application's type.
    virtual std::unique_ptr<CoreState> new_state() = 0;
    // Puts the model into a new state: the one kept from a suspension, else init's.
    virtual void put_model(CoreState& st) = 0;
    // Keeps the state's model for the next resume.
    virtual void keep_model(CoreState& st) = 0;
    // Posts the adapter's events to the loop, as a task posts its messages.
    virtual platform::a11y::EventSink a11y_sink() = 0;
    // The next event that reached the loop from outside, if any.
    virtual std::optional<UserEvent<BoxedMsg>> next_event() = 0;
    virtual void boxed_update(BoxedMsg msg, const std::source_location& donde) = 0;
    virtual std::optional<BoxedMsg> boxed_on_file_drop(std::string path) = 0;

    // Drops the windows and the state (the secondary windows first: their surfaces live on the
    // main window's device); for the owner's destructor, while the model's types still exist.
    void close();

  private:
    void open_secondary(platform::window::EventLoop& loop, const user_events::OpenWindow& o);
    void user_event(platform::window::EventLoop& loop, UserEvent<BoxedMsg>&& e);
    void aplicar_file_drop(std::string path);
    void accessibility(const platform::a11y::Event& e);
    void push_a11y_tree();
    void touch(platform::window::EventLoop& loop, const platform::window::ev::Touch& t);
    void handle_primary_window_event(platform::window::EventLoop& loop,
                                     const platform::window::WindowEvent& e);
    void handle_redraw();
    void process_wheel(float dx, float dy);
    void rebuild_gpu_after_device_loss();

    std::unique_ptr<CoreState> state_;
    std::vector<SecondaryState> secondaries_;  // in opening order
    std::optional<std::uint64_t> touch_;
    RuntimeOptions options_;
    platform::window::WindowAttributes attrs_;
};

}  // namespace orvane_ui
