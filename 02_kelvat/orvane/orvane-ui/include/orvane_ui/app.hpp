#pragma once
// The application contract, the loop's user events and the task handle. The template parts
// are kept thin: threads, waking the loop and fatal stops are in process.hpp.
#include <concepts>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "orvane_compositor/view.hpp"
#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/process.hpp"
#include "orvane_ui/user_events.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

// What reaches the loop from outside the main thread.
template <class M>
struct UserEvent {
    std::variant<user_events::Msg<M>, user_events::Exit, user_events::OpenWindow,
                 user_events::CloseWindow, user_events::Minimize, user_events::Fullscreen,
                 user_events::Noop, user_events::Accessibility, user_events::FileDrop>
        v;
};

// The loop's unbounded multi-producer channel. Each send wakes the loop; once the loop has
// ended (closed), sends are dropped without a word.
template <class M>
class Channel {
  public:
    explicit Channel(std::shared_ptr<platform::window::Waker> waker) : waker_(std::move(waker)) {}

    bool send(UserEvent<M> e) {
        std::lock_guard lock(mu_);
        if (closed_) return false;
        queue_.push_back(std::move(e));
        // Under the lock, so that a close cannot slip between queueing and waking.
        waker_->wake();
        return true;
    }
    std::optional<UserEvent<M>> try_recv() {
        std::lock_guard lock(mu_);
        if (queue_.empty()) return std::nullopt;
        UserEvent<M> e = std::move(queue_.front());
        queue_.pop_front();
        return e;
    }
    // The receiver is gone: what is queued and what comes later is released.
    void close() {
        std::deque<UserEvent<M>> rest;
        {
            std::lock_guard lock(mu_);
            closed_ = true;
            rest.swap(queue_);
        }
    }

  private:
    std::mutex mu_;
    std::deque<UserEvent<M>> queue_;
    bool closed_ = false;
    std::shared_ptr<platform::window::Waker> waker_;
};

// Where a background task's result goes.
template <class M>
class Handle {
  public:
    struct Proxy {
        std::shared_ptr<Channel<M>> channel;
    };
    struct Headless {};
    struct Lifted {
        std::shared_ptr<const std::function<void(M)>> callback;
    };
    std::variant<Proxy, Headless, Lifted> kind;

    static Handle proxy(std::shared_ptr<Channel<M>> c) { return Handle{Proxy{std::move(c)}}; }
    static Handle headless() { return Handle{Headless{}}; }
    static Handle lifted(std::function<void(M)> f) {
        return Handle{Lifted{std::make_shared<const std::function<void(M)>>(std::move(f))}};
    }

    // Runs `task` (callable once, returning an M) on a thread of its own and returns at once.
    // A task that throws, running out of memory included, ends only its own thread: its
    // failure's text becomes the message `on_failure` (text -> M) makes of it.
    template <class F, class G>
    void spawn(F&& task, G&& on_failure) const {
        auto t = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
        auto f = std::make_shared<std::decay_t<G>>(std::forward<G>(on_failure));
        dispatch([t, f]() -> std::optional<M> {
            try {
                return (*t)();
            } catch (...) {
                return (*f)(eventloop::failure_text(std::current_exception()));
            }
        });
    }
    // Without a failure message, a task that throws posts nothing; its text goes to standard
    // error as a warning line.
    template <class F>
    void spawn(F&& task) const {
        auto t = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
        dispatch([t]() -> std::optional<M> { return (*t)(); });
    }

  private:
    template <class C>
    void dispatch(C run_task) const {
        if (const auto* p = std::get_if<Proxy>(&kind)) {
            eventloop::spawn_thread([run_task, channel = p->channel]() mutable {
                if (auto m = run_task())
                    channel->send(UserEvent<M>{user_events::Msg<M>{std::move(*m)}});
                channel.reset();
            });
        } else if (const auto* l = std::get_if<Lifted>(&kind)) {
            eventloop::spawn_thread([run_task, cb = l->callback] {
                if (auto m = run_task()) (*cb)(std::move(*m));
            });
        } else {
            eventloop::spawn_thread([run_task] { (void)run_task(); });
        }
    }
};

// The contract's two types and the defaults of its optional operations; an application
// derives from it and defines only what it needs.
template <class ModelT, class MsgT>
struct AppDefaults {
    using Model = ModelT;
    using Msg = MsgT;
    static std::optional<Msg> on_file_drop(const Model&, std::string) { return std::nullopt; }
    static std::optional<orvane_compositor::View<Msg>> view_overlay(const Model&) {
        return std::nullopt;
    }
    static orvane_compositor::View<Msg> view_secondary(const Model&) { return {}; }
};

// The application contract: one type with associated operations; the runtime never holds an
// application object.
template <class A>
concept App = requires(typename A::Model m, const typename A::Model& cm, typename A::Msg msg,
                       const Handle<typename A::Msg>& h, const orvane_entrada::KeyEvent& k) {
    requires std::copy_constructible<typename A::Msg>;
    { A::TITULO } -> std::convertible_to<std::string_view>;
    { A::ANCHO } -> std::convertible_to<std::uint32_t>;
    { A::ALTO } -> std::convertible_to<std::uint32_t>;
    { A::init(h) } -> std::same_as<typename A::Model>;
    { A::view(cm) } -> std::same_as<orvane_compositor::View<typename A::Msg>>;
    { A::update(std::move(m), std::move(msg), h) } -> std::same_as<typename A::Model>;
    { A::on_key(cm, k) } -> std::same_as<std::optional<typename A::Msg>>;
    { A::on_file_drop(cm, std::string{}) } -> std::same_as<std::optional<typename A::Msg>>;
    {
        A::view_overlay(cm)
        } -> std::same_as<std::optional<orvane_compositor::View<typename A::Msg>>>;
};

}  // namespace orvane_ui
