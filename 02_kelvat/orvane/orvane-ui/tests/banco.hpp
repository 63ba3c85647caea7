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
struct BancoBase {
    std::shared_ptr<gpu::fake::FakeGpu> gpu = std::make_shared<gpu::fake::FakeGpu>();
    std::shared_ptr<win::fake::FakeBackendState> ventanas =
        std::make_shared<win::fake::FakeBackendState>();
    std::optional<win::EventLoop> loop;
    std::shared_ptr<platform::a11y::TestBridge> puente =
        std::make_shared<platform::a11y::TestBridge>();

    BancoBase() {
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
        unsetenv("ORVANE_WGPU_BACKEND");
        gpu::fake::install(gpu);
        loop.emplace(win::fake::make_backend(ventanas));
    }
    ~BancoBase() {
        gpu::fake::uninstall();
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
    }
    orvane_ui::OpcionesRuntime opciones() {
        orvane_ui::OpcionesRuntime op;
        op.a11y = [p = puente](platform::a11y::EventSink s) {
            return std::make_unique<platform::a11y::TestAdapter>(p, std::move(s));
        };
        return op;
    }
    win::WindowId id() { return ventanas->windows.at(0)->id(); }
    void evento(win::WindowEvent e) { ventanas->push_window_event(id(), std::move(e)); }
    void clic(double x, double y) {
        evento(win::ev::CursorMoved{x, y});
        evento(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
        evento(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    }
};

template <class A>
struct Banco : BancoBase {
    std::optional<orvane_ui::Runtime<A>> rt;

    Banco() { rt.emplace(*loop, opciones()); }
    ~Banco() { rt.reset(); }
    bool pump() { return loop->pump(*rt); }
    auto& estado() { return *rt->state(); }
    void redibujar() {
        estado().window->request_redraw();
        pump();
    }
    // The nodes of the last full frame.
    const auto& nodos() { return estado().render_cache->mounted.nodes; }
};

}  // namespace prueba
