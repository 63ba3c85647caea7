// What the runtime's benchmarks share: a runtime over the fake window and GPU back ends, its
// first frame drawn, and fixed-size boxes for their views.
#pragma once

#include <memory>
#include <optional>

#include "orvane_ui/runtime.hpp"
#include "platform_gpu/fake.hpp"
#include "platform_window/fake.hpp"
#include "prueba/caja.hpp"

namespace bench_util {

using prueba::caja;

template <class A>
struct PilaUi {
    std::shared_ptr<platform::gpu::fake::FakeGpu> gpu =
        std::make_shared<platform::gpu::fake::FakeGpu>();
    std::shared_ptr<platform::window::fake::FakeBackendState> ventanas =
        std::make_shared<platform::window::fake::FakeBackendState>();
    std::optional<platform::window::EventLoop> loop;
    std::optional<orvane_ui::Runtime<A>> rt;
    explicit PilaUi(orvane_ui::RuntimeOptions opciones = {}) {
        platform::gpu::fake::install(gpu);
        loop.emplace(platform::window::fake::make_backend(ventanas));
        rt.emplace(*loop, std::move(opciones));
        loop->pump(*rt);
    }
    ~PilaUi() {
        rt.reset();
        platform::gpu::fake::uninstall();
    }
};

}  // namespace bench_util
