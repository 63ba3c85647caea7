// The process around the event loop: the loop's creation, the fatal stops and the error line,
// and the SIGPIPE disposition.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/process.hpp"

namespace orvane_ui::eventloop {

void ignore_sigpipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

void fatal(std::string_view text, std::string_view detail) {
    std::string line(text);
    if (!detail.empty()) {
        line += ": ";
        line += detail;
    }
    orvane_hal::aviso::escribir(line);
    std::fflush(nullptr);
    // Task threads may still run: leave without running static destructors under them.
    std::_Exit(3);
}

void aviso_error(std::string_view text) {
    orvane_hal::aviso::escribir(text);
}

platform::window::EventLoop create_loop_or_exit() {
    auto loop = platform::window::EventLoop::create_sdl();
    if (!loop) {
        orvane_hal::aviso::escribir("orvane-ui · no pude crear el event loop (" + loop.error() +
                                    "): no hay compositor/display accesible. Salgo sin "
                                    "panichear.");
        std::fflush(nullptr);
        std::_Exit(3);
    }
    return std::move(*loop);
}

void loop_ended_with_error(const std::string& error) {
    orvane_hal::aviso::escribir("orvane-ui · el event loop terminó con error: " + error);
    std::fflush(nullptr);
    std::_Exit(3);
}

void handle_without_loop() {
    fatal("internal error: entered unreachable code: resumed sin event loop real");
}

void handle_lifted() {
    fatal(
        "internal error: entered unreachable code: el runtime nunca corre con un handle "
        "lifteado");
}

}  // namespace orvane_ui::eventloop
