#pragma once
// What the runtime does at the level of the process: task threads, fatal stops and the error
// line, the SIGPIPE disposition, the start-up timing marks and the event loop's creation.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform_window/window.hpp"

namespace orvane_ui::eventloop {

// Starts a detached thread running `body`; a thread that cannot start stops the program with
// "failed to spawn thread" and the system's error. Whatever `body` throws ends only its
// thread, with a warning line.
void lanzar_hilo(std::function<void()> body);
// The Spanish text of a task's failure: memory exhausted, or the exception's own text.
std::string texto_de_fallo(std::exception_ptr fallo);
// A broken pipe must come back as a write error, never end the process: SIGPIPE is ignored.
void ignorar_sigpipe();
// Writes "{texto}" (or "{texto}: {detalle}") through the warning writer and ends the process
// with exit code 3.
[[noreturn]] void fatal(std::string_view texto, std::string_view detalle = {});

// ORVANE_TIMING present (any value): "[orvane-timing] {label} epoch_ms={ms}".
void timing_hito(std::string_view label);
// "primer-present", at most once per process.
void timing_primer_present();
void aviso_error(std::string_view texto);

// The SDL loop, or the two texts and exit code 3.
platform::window::EventLoop crear_loop_o_salir();
[[noreturn]] void loop_termino_con_error(const std::string& error);

// A task's runtime must be the loop's: a headless or lifted handle stops the program.
[[noreturn]] void handle_sin_loop();
[[noreturn]] void handle_lifteado();

}  // namespace orvane_ui::eventloop
