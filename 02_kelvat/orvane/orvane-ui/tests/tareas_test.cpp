// The runtime's tasks and user events over the fake back ends: spawned tasks report back through
// the loop, messages after its end are dropped, lifted and headless handles, a throwing task's
// error message, and the loop's own events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "app_prueba.hpp"

TEST(Tasks, TwoTasksSpawnedInOneUpdateBothReportBack) {
    Banco b;
    b.ventanas->idle_limit = std::chrono::seconds(10);
    b.pump();
    b.rt->entregar(Msg{Msg::K::Lanzar, 0, {}});
    for (int i = 0; i < 200 && b.modelo().resultados.size() < 2; ++i) {
        b.loop->set_control_flow(win::ControlFlow::wait_until(std::chrono::steady_clock::now() +
                                                              std::chrono::milliseconds(20)));
        if (auto e = b.ventanas->pop(true, b.loop->control_flow().deadline))
            b.ventanas->push(std::move(*e));
        b.pump();
    }
    auto r = b.modelo().resultados;
    std::sort(r.begin(), r.end());
    EXPECT_EQ(r, (std::vector<int>{10, 20}));
}

TEST(Tasks, MessagesAfterTheLoopEndedAreDropped) {
    std::shared_ptr<orvane_ui::Canal<Msg>> canal;
    {
        Banco b;
        b.pump();
        canal = std::get<Handle<Msg>::Proxy>(b.rt->handle().kind).canal;
    }
    EXPECT_FALSE(canal->send({orvane_ui::ue::Msg<Msg>{Msg{}}}));
}

TEST(Tasks, LiftedAndHeadlessHandles) {
    // Shared with the threads, which may outlive the test if it fails.
    auto visto = std::make_shared<std::atomic<int>>(0);
    auto corrio = std::make_shared<std::atomic<bool>>(false);
    auto lifted = Handle<Msg>::lifted([visto](Msg m) { *visto = m.v; });
    lifted.spawn([] { return Msg{Msg::K::Resultado, 7, {}}; });
    Handle<Msg>::headless().spawn([corrio] {
        *corrio = true;
        return Msg{};
    });
    for (int i = 0; i < 500 && (*visto == 0 || !*corrio); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(*visto, 7);
    EXPECT_TRUE(*corrio);
}

TEST(Tasks, AThrowingTaskBecomesItsOwnErrorMessage) {
    struct Caso {
        std::function<Msg()> tarea;
        std::string texto;
    };
    const std::vector<Caso> casos = {
        {[]() -> Msg { throw std::bad_alloc(); }, "la tarea se quedó sin memoria"},
        {[]() -> Msg { throw std::runtime_error("disco roto"); }, "la tarea falló: disco roto"},
        {[]() -> Msg { throw 7; }, "la tarea falló"},
    };
    for (const auto& c : casos) {
        auto visto = std::make_shared<std::promise<std::string>>();
        auto h = Handle<Msg>::lifted([visto](Msg m) { visto->set_value(m.texto); });
        h.spawn(c.tarea, [](std::string t) { return Msg{Msg::K::Resultado, -1, std::move(t)}; });
        auto f = visto->get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.texto;
        EXPECT_EQ(f.get().rfind(c.texto, 0), 0u) << c.texto;
    }
    // Without a failure message the process goes on and nothing is posted. The task's thread
    // holds the callback until it is done: once the callback is released, the post it did not
    // make can no longer come.
    struct AlSoltar {
        std::promise<void> soltado;
        ~AlSoltar() { soltado.set_value(); }
    };
    auto llamado = std::make_shared<std::atomic<bool>>(false);
    std::future<void> soltado;
    {
        auto guardia = std::make_shared<AlSoltar>();
        soltado = guardia->soltado.get_future();
        Handle<Msg>::lifted([llamado, guardia](Msg) { *llamado = true; }).spawn([]() -> Msg {
            throw std::runtime_error("x");
        });
    }
    ASSERT_EQ(soltado.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(*llamado);
}

TEST(UserEvents, NoopExitMinimizeFullscreen) {
    Banco b;
    b.pump();
    auto canal = std::get<Handle<Msg>::Proxy>(b.rt->handle().kind).canal;
    const int updates = C.updates;
    canal->send({orvane_ui::ue::Noop{}});
    canal->send({orvane_ui::ue::Minimize{true}});
    canal->send({orvane_ui::ue::Fullscreen{true}});
    b.pump();
    EXPECT_EQ(C.updates, updates);
    EXPECT_TRUE(b.ventanas->windows[0]->is_minimized);
    EXPECT_TRUE(b.ventanas->windows[0]->fullscreen);
    canal->send({orvane_ui::ue::Exit{}});
    EXPECT_FALSE(b.pump());
}
