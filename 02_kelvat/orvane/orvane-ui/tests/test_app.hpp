// The application the runtime's tests drive over the fake window and GPU back ends, with its
// counters and bench; each file of those tests has its own copies.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_bench.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using orvane_compositor::View;
using orvane_ui::Handle;

namespace {

// k picks the branch update takes. v carries the amount to add or a task's result. text carries a
// key's text or name.
struct Msg {
    enum class K { Add, Spawn, Result, Key } k = K::Add;
    int v = 0;
    std::string text;
};

struct TestModel {
    int count = 0;
    std::vector<int> results;
    std::vector<std::string> keys;
};

// A value of -1 means init never ran while a fake GPU was installed, because the fields are set
// only inside that branch.
struct Counts {
    int inits = 0, views = 0, updates = 0;
    int surfaces_at_init = -1;  // surfaces the GPU had made when init ran
    int modules_at_init = -1;   // shader modules (the renderer's) by then
    int present_at_init = -1;
};
// One set of counters for the whole translation unit, written by the static app hooks and read by
// the tests.
Counts C;

using prueba::caja;

struct TestApp : orvane_ui::AppDefaults<TestModel, Msg> {
    static constexpr std::string_view TITULO = "prueba · orvane";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;

    // Records how many surfaces, shader modules and presents the fake GPU had at init. Tests can
    // then check what the runtime set up before handing control to the app.
    static TestModel init(const Handle<Msg>&) {
        ++C.inits;
        if (auto g = platform::gpu::fake::installed()) {
            C.surfaces_at_init = g->surfaces_created;
            C.modules_at_init = int(g->shader_modules.size());
            C.present_at_init = g->presents;
        }
        return {};
    }
    static View<Msg> view(const TestModel& m) {
        ++C.views;
        std::vector<View<Msg>> children;
        children.push_back(View<Msg>{}
                               .style(caja(100, 50))
                               .background({1, 0, 0, 1})
                               .aria_label("sumar")
                               .on_click(Msg{Msg::K::Add, 1, {}}));
        children.push_back(
            View<Msg>{}.style(caja(80, 20)).text(std::to_string(m.count), 12, {1, 1, 1, 1}));
        return View<Msg>{}.style(caja(200, 100)).children(std::move(children));
    }
    static TestModel update(TestModel m, Msg msg, const Handle<Msg>& h) {
        ++C.updates;
        switch (msg.k) {
            case Msg::K::Add:
                m.count += msg.v;
                break;
            // Each Spawn starts two tasks whose results, 10 and 20, come back later as Result
            // messages through this same update.
            case Msg::K::Spawn:
                for (int i = 1; i <= 2; ++i)
                    h.spawn([i] { return Msg{Msg::K::Result, i * 10, {}}; });
                break;
            case Msg::K::Result:
                m.results.push_back(msg.v);
                break;
            case Msg::K::Key:
                m.keys.push_back(msg.text);
                break;
        }
        return m;
    }
    // Only presses become messages. A key without character text is taken to be named, and its
    // name is stored instead.
    static std::optional<Msg> on_key(const TestModel&, const orvane_entrada::KeyEvent& k) {
        if (k.state != orvane_entrada::KeyState::Pressed) return std::nullopt;
        if (const auto* t = k.key.character_text()) return Msg{Msg::K::Key, 0, *t};
        return Msg{Msg::K::Key, 0, std::string(orvane_entrada::key_name(*k.key.named_key()))};
    }
};
// Fails the build if TestApp stops meeting the runtime's App requirements.
static_assert(orvane_ui::App<TestApp>);

// A dropped file lands in the keys log as "archivo:" plus its path, so drop tests can reuse the
// Key branch.
struct AppDrop : TestApp {
    static std::optional<Msg> on_file_drop(const TestModel&, std::string path) {
        return Msg{Msg::K::Key, 0, "archivo:" + path};
    }
};

template <class A = TestApp>
struct Bench : prueba::Bench<A> {
    // Clears the shared counters for each bench. This body runs after the base bench's constructor
    // has finished.
    Bench() { C = {}; }
    const TestModel& model() { return *this->rt->state()->model; }
};

}  // namespace
