// The runtime over the fake window back end and the fake GPU, for the tests of one application.
#pragma once

#include <memory>
#include <optional>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/runtime.hpp"
#include "platform_gpu/fake.hpp"
#include "platform_window/fake.hpp"
#include "prueba/caja.hpp"

namespace prueba {

namespace gpu = platform::gpu;
namespace win = platform::window;

// What does not depend on the application: the fake back ends and the accessibility bridge.
struct BenchBase {
    std::shared_ptr<gpu::fake::FakeGpu> gpu = std::make_shared<gpu::fake::FakeGpu>();
    std::shared_ptr<win::fake::FakeBackendState> windows =
        std::make_shared<win::fake::FakeBackendState>();
    std::optional<win::EventLoop> loop;
    std::shared_ptr<platform::a11y::TestBridge> bridge =
        std::make_shared<platform::a11y::TestBridge>();

    BenchBase() {
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
        unsetenv("ORVANE_WGPU_BACKEND");
        gpu::fake::install(gpu);
        loop.emplace(win::fake::make_backend(windows));
    }
    ~BenchBase() {
        gpu::fake::uninstall();
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
    }
    orvane_ui::RuntimeOptions options() {
        orvane_ui::RuntimeOptions op;
        op.a11y = [p = bridge](platform::a11y::EventSink s) {
            return std::make_unique<platform::a11y::TestAdapter>(p, std::move(s));
        };
        return op;
    }
    win::WindowId id() { return windows->windows.at(0)->id(); }
    void event(win::WindowEvent e) { windows->push_window_event(id(), std::move(e)); }
    void click(double x, double y) {
        event(win::ev::CursorMoved{x, y});
        event(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
        event(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    }
};

template <class A>
struct Bench : BenchBase {
    std::optional<orvane_ui::Runtime<A>> rt;

    Bench() { rt.emplace(*loop, options()); }
    ~Bench() { rt.reset(); }
    bool pump() { return loop->pump(*rt); }
    auto& state() { return *rt->state(); }
    void redraw() {
        state().window->request_redraw();
        pump();
    }
    // The nodes of the last full frame.
    const auto& nodes() { return state().render_cache->mounted.nodes; }
};

}  // namespace prueba
