// What the frame pipeline's tests share: applications whose model is a number, the frame's
// scene drawn on the CPU reference, and a loop pump for animated frames. Each file of those
// tests has its own copies.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "prueba/canvas.hpp"
#include "test_bench.hpp"

namespace win = platform::window;
namespace oc = orvane_compositor;
using oc::View;
using namespace std::chrono_literals;

namespace {

using prueba::caja;

inline platform::flex::Style placed(float x, float y, float w, float h) {
    platform::flex::Style s = caja(w, h);
    s.position = platform::flex::Position::Absolute;
    s.inset.left = platform::flex::Dimension::points(x);
    s.inset.top = platform::flex::Dimension::points(y);
    return s;
}

// Every application here: the model is a number, a message sets it.
template <class Self>
struct Base : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · cuadro";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static int update(int, int msg, const orvane_ui::Handle<int>&) { return msg; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

using prueba::Canvas;
using prueba::Rgba;
// The frame's scene drawn on the CPU reference, to look at what the fake GPU does not draw.
inline Canvas draw_on_cpu(const platform::vector::Scene& s, int w = 200, int h = 100) {
    return prueba::draw_on_cpu(s, w, h);
}

// Pumps the loop as the real one runs it: a frame whenever the runtime asks for one, waiting
// out the display interval it sets, until nothing more is asked for or `limit` passes.
// The red channel at the press point in the first frame `animate` saw.
int FIRST_SPLASH = -1;

template <class B>
std::vector<std::chrono::steady_clock::time_point> animate(B& b, std::chrono::milliseconds limit) {
    FIRST_SPLASH = -1;
    std::vector<std::chrono::steady_clock::time_point> frames;
    const auto end = std::chrono::steady_clock::now() + limit;
    const int before = b.gpu->presents;
    int seen_presents = before;
    while (std::chrono::steady_clock::now() < end) {
        b.pump();
        if (b.gpu->presents != seen_presents) {
            seen_presents = b.gpu->presents;
            frames.push_back(std::chrono::steady_clock::now());
            if (FIRST_SPLASH < 0) FIRST_SPLASH = draw_on_cpu(b.state().scene).at(50, 25)[0];
        }
        if (!b.state().next_frame && !b.state().window->redraw_requested()) break;
        std::this_thread::sleep_for(2ms);
    }
    return frames;
}

}  // namespace
