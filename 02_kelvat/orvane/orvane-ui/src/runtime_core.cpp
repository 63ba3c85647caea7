// The runtime's core: resume and suspension, the main window's events, the loop's user
// events, accessibility, touch and the wheel, over boxed messages.
#include "orvane_ui/runtime_core.hpp"

#include <tuple>
#include <utility>
#include <variant>

#include "orvane_compositor/hit.hpp"
#include "orvane_ui/a11y.hpp"
#include "orvane_ui/frame.hpp"
#include "orvane_ui/input_handlers.hpp"
#include "orvane_ui/perf.hpp"
#include "orvane_ui/secondary.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

RuntimeCore::RuntimeCore(RuntimeOptions options, platform::window::WindowAttributes attrs)
    : options_(std::move(options)), attrs_(std::move(attrs)) {}

RuntimeCore::~RuntimeCore() = default;

// Secondaries are cleared before the main state, because their surfaces live on its device.
void RuntimeCore::close() {
    secondaries_.clear();
    state_.reset();
}

void RuntimeCore::resumed(platform::window::EventLoop& loop) {
    // A second resume while a state exists does nothing. `build_stack` takes the `hal` option out
    // of `options_`, and any failure is fatal.
    if (state_) return;
    eventloop::timing_hito("resumed:entrada");
    auto st = new_state();
    auto sink = a11y_sink();
    if (auto failure =
            eventloop::build_stack(*st, loop, attrs_, options_.a11y, sink, std::move(options_.hal)))
        eventloop::fatal(failure->step, failure->detail);
    // The model once the window and everything that draws it exist.
    put_model(*st);
    if (eventloop::perf::boundary_hint()) st->detector.emplace();
    state_ = std::move(st);
}

void RuntimeCore::suspended(platform::window::EventLoop&) {
    secondaries_.clear();  // their surfaces live on the main window's device
    if (state_) {
        // The model is kept before the state goes, so a later resume can put it back. A finger
        // held at suspension is forgotten.
        keep_model(*state_);
        state_.reset();
    }
    touch_.reset();
}

void RuntimeCore::window_event(platform::window::EventLoop& loop, platform::window::WindowId id,
                               const platform::window::WindowEvent& e) {
    namespace ev = platform::window::ev;
    std::optional<eventloop::perf::CronometroOtros> time;
    // Every event except a redraw runs under the "others" timer.
    if (!std::holds_alternative<ev::RedrawRequested>(e)) time.emplace();
    // Secondary windows are matched by id first. Touch is then turned into mouse events, and
    // everything else goes to the main window.
    for (std::size_t i = 0; i < secondaries_.size(); ++i)
        if (secondaries_[i].window->id() == id) return eventloop::secondary::event(*this, i, e);
    if (const auto* t = std::get_if<ev::Touch>(&e)) return touch(loop, *t);
    handle_primary_window_event(loop, e);
}

void RuntimeCore::user_wake(platform::window::EventLoop& loop) {
    // Drains the queued user events one at a time, stopping as soon as one of them makes the loop
    // exit.
    while (auto e = next_event()) {
        eventloop::perf::CronometroOtros time;
        user_event(loop, std::move(*e));
        if (loop.exiting()) return;
    }
}

void RuntimeCore::about_to_wait(platform::window::EventLoop& loop) {
    eventloop::perf::CronometroOtros time;
    eventloop::input::before_wait(*this, loop);
}

// Updates the model, then drops the render cache and requests a redraw, so the next frame is
// rebuilt from the new model.
void RuntimeCore::dispatch_model(BoxedMsg msg, std::source_location donde) {
    if (!state_) return;
    dispatch_model_during_drag(std::move(msg), donde);
    state_->invalidar_render();
    state_->window->request_redraw();
}

// Unlike `dispatch_model`, this updates only: the render cache and redraw are left alone. A
// missing model is fatal.
void RuntimeCore::dispatch_model_during_drag(BoxedMsg msg, std::source_location donde) {
    if (!state_) return;
    if (!has_model()) eventloop::fatal("model");
    boxed_update(std::move(msg), donde);
}

void RuntimeCore::open_secondary(platform::window::EventLoop& loop,
                                 const user_events::OpenWindow& o) {
    // A key that is already open brings that window forward instead of opening a second one.
    for (auto& s : secondaries_)
        if (s.key == o.key) return eventloop::secondary::bring_to_front(s);
    if (!state_) return;
    if (auto base = eventloop::secondary::open(*state_, loop, o.key, o.title, o.width, o.height)) {
        SecondaryState s;
        // Only the base part of the new `SecondaryState` is filled from what `open` returned.
        static_cast<SecondaryBase&>(s) = std::move(*base);
        secondaries_.push_back(std::move(s));
    }
}

void RuntimeCore::user_event(platform::window::EventLoop& loop, UserEvent<BoxedMsg>&& e) {
    std::visit(
        [&](auto&& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, user_events::Msg<BoxedMsg>>) {
                dispatch_model(std::move(v.msg));
            } else if constexpr (std::is_same_v<T, user_events::Exit>) {
                loop.exit();
            } else if constexpr (std::is_same_v<T, user_events::Minimize>) {
                if (state_) state_->window->set_minimized(v.minimize);
            } else if constexpr (std::is_same_v<T, user_events::Fullscreen>) {
                if (state_) state_->window->set_fullscreen(v.enter);
            } else if constexpr (std::is_same_v<T, user_events::Accessibility>) {
                accessibility(v.event);
            } else if constexpr (std::is_same_v<T, user_events::FileDrop>) {
                aplicar_file_drop(std::move(v.path));
            } else if constexpr (std::is_same_v<T, user_events::OpenWindow>) {
                open_secondary(loop, v);
            } else if constexpr (std::is_same_v<T, user_events::CloseWindow>) {
                // Removes every secondary with that key, and with it its window and surface.
                std::erase_if(secondaries_, [&](const auto& s) { return s.key == v.key; });
            }
            // Noop does nothing.
        },
        std::move(e.v));
}

// A dropped file, from the window or posted: offered to the application.
void RuntimeCore::aplicar_file_drop(std::string path) {
    // Without a state or a model the drop is ignored. The application may also decline it by
    // returning no message.
    if (!state_ || !has_model()) return;
    if (auto m = boxed_on_file_drop(std::move(path))) dispatch_model(std::move(*m));
}

void RuntimeCore::accessibility(const platform::a11y::Event& e) {
    if (!state_) return;
    auto& st = *state_;
    // If no frame has left a cache yet, a redraw is requested instead. `handle_redraw` pushes the
    // tree after that frame.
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
    // The target must map to an index below the number of mounted nodes, otherwise the action is
    // ignored.
    const auto i = a11y::index_of(a->target, nodes.size());
    if (!i) return;
    if (a->action == platform::a11y::Action::Click) {
        if (auto m = a11y::a11y_click(nodes, st.render_cache->layout, *i))
            dispatch_model(std::move(*m));
    } else if (a->action == platform::a11y::Action::Focus) {
        // Focus moves to the node's focus id, and the frame is rebuilt so the new focus can be
        // drawn.
        st.focus = nodes[*i].focus_id;
        st.invalidar_render();
        st.window->request_redraw();
    }
}

// Offers the last frame's tree; the adapter builds it only while someone listens.
void RuntimeCore::push_a11y_tree() {
    auto& st = *state_;
    if (!st.a11y || !st.render_cache) return;
    if (!has_model()) eventloop::fatal("model");
    // The tree is built only when the adapter calls this lambda, from the cached nodes and layout
    // plus the window's screen origin.
    auto build = [&] {
        auto t = a11y::tree_of(st.render_cache->mounted.nodes, st.render_cache->layout, st.focus);
        std::tie(t.origin_x, t.origin_y) = eventloop::screen_origin(*st.window);
        return t;
    };
    st.a11y->update_if_active(build);
}

void RuntimeCore::touch(platform::window::EventLoop& loop, const platform::window::ev::Touch& t) {
    namespace ev = platform::window::ev;
    using P = platform::window::TouchPhase;
    // Only one finger is followed, acting as the left mouse button. While it is down, other
    // fingers are ignored. For example, with finger 1 down, a start from finger 2 does nothing.
    const bool own = touch_ && *touch_ == t.finger;
    if (t.phase == P::Started && (!touch_ || own)) {
        touch_ = t.finger;
        handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
        handle_primary_window_event(loop, ev::MouseInput{platform::window::ElementState::Pressed,
                                                         platform::window::MouseButton::Left});
    } else if (t.phase == P::Moved && own) {
        handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
    } else if ((t.phase == P::Ended || t.phase == P::Cancelled) && own) {
        // The finger is released before the synthetic events are sent, so a new finger can take
        // over at once.
        touch_.reset();
        handle_primary_window_event(loop, ev::CursorMoved{t.x, t.y});
        handle_primary_window_event(loop, ev::MouseInput{platform::window::ElementState::Released,
                                                         platform::window::MouseButton::Left});
    }
}

void RuntimeCore::handle_primary_window_event(platform::window::EventLoop& loop,
                                              const platform::window::WindowEvent& e) {
    namespace ev = platform::window::ev;
    namespace input = eventloop::input;
    // Closing is handled before the state check, so the main window can close even when no state
    // exists.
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
                // A frame that lost the device rebuilds the GPU stack right after it. `state_` is
                // checked again at that point.
                if (state_ && state_->rebuild_gpu) rebuild_gpu_after_device_loss();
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
                st.modifiers = {v.modifiers.shift, v.modifiers.control, v.modifiers.alt,
                                v.modifiers.logo};
            } else if constexpr (std::is_same_v<T, ev::Focused>) {
                if (!v.focused) input::focus_lost(*this);
            } else if constexpr (std::is_same_v<T, ev::PinchGesture>) {
                input::pinch(*this, v);
            } else if constexpr (std::is_same_v<T, ev::RotationGesture>) {
                input::rotation(*this, v);
            } else if constexpr (std::is_same_v<T, ev::DroppedFile>) {
                aplicar_file_drop(v.path);
            } else if constexpr (std::is_same_v<T, ev::MouseWheel>) {
                const auto [dx, dy] = eventloop::wheel_units(v.dx, v.dy, v.pixels);
                // Before the first frame has left a cache, wheel deltas add up in `pending_wheel`.
                // For example, dy=1 and then dy=2 leave (0, 3), which `handle_redraw` applies
                // after the next frame.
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

void RuntimeCore::handle_redraw() {
    // `handle_redraw` assumes a state exists. A successful frame pushes the accessibility tree.
    if (eventloop::redraw::handle_redraw(*this)) push_a11y_tree();
    // A frame that ended early (its acquire failed) left no tree: the wheel waits for the next
    // one.
    if (state_->pending_wheel && state_->render_cache) {
        const auto [dx, dy] = *state_->pending_wheel;
        state_->pending_wheel.reset();
        process_wheel(dx, dy);
    }
}

// Ctrl+wheel zooms the node under the pointer; otherwise the scroll chain there gets it.
void RuntimeCore::process_wheel(float dx, float dy) {
    namespace hit = orvane_compositor::render::hit;
    auto& st = *state_;
    if (!st.render_cache) return;
    const float x = float(st.cursor_x), y = float(st.cursor_y);
    // With Ctrl held, a scale node under the pointer gets the zoom factor. If there is no scale
    // node, the wheel falls through to scrolling.
    if (st.modifiers.control) {
        if (const auto z = eventloop::helpers::scale_hit_from_cache(*st.render_cache, x, y)) {
            if (auto m = (*z->handler)(1, eventloop::input::wheel_zoom_factor(dy), z->lx, z->ly))
                dispatch_model(std::move(*m));
            return;
        }
    }
    // `pointer_tree` picks the nodes and layout to hit-test, using a predicate that accepts a tree
    // whose scroll chain under the pointer is not empty.
    const auto a =
        eventloop::input::pointer_tree(*st.render_cache, [&](const auto& n, const auto& l) {
            return !hit::hit_test_scroll_chain(n, l, x, y).empty();
        });
    auto messages = hit::consume_scroll_chain(
        a.nodes, hit::hit_test_scroll_chain(a.nodes, a.layout, x, y), dx, dy);
    if (messages.empty()) return;
    if (!has_model()) eventloop::fatal("model");
    // All scroll messages update the model first, then a single invalidation and redraw follow,
    // rather than one per message.
    for (auto& m : messages) boxed_update(std::move(m), std::source_location::current());
    st.invalidar_render();
    st.window->request_redraw();
}

void RuntimeCore::rebuild_gpu_after_device_loss() {
    if (!state_) return;
    // The secondaries are passed as bases so their surfaces can be rebuilt on the new device. The
    // cache is dropped only if the rebuild reports success.
    std::vector<SecondaryBase*> sec;
    for (auto& s : secondaries_) sec.push_back(&s);
    if (eventloop::rebuild_gpu_stack(*state_, sec)) state_->invalidar_render();
}

CoreState::CoreState() = default;
CoreState::~CoreState() = default;

// The mounted tree and layout are moved aside before the cache is dropped, so they stay available
// after the cache is gone. Without a cache, nothing happens.
void CoreState::invalidar_render() {
    if (!render_cache) return;
    kept_mounted = std::move(render_cache->mounted);
    kept_layout = std::move(render_cache->layout);
    render_cache.reset();
}

}  // namespace orvane_ui
