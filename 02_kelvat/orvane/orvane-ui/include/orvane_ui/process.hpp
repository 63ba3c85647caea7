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
void spawn_thread(std::function<void()> body);
// The Spanish text of a task's failure: memory exhausted, or the exception's own text.
std::string failure_text(std::exception_ptr failure);
// A broken pipe must come back as a write error, never end the process: SIGPIPE is ignored.
void ignore_sigpipe();
// Writes "{text}" (or "{text}: {detail}") through the warning writer and ends the process
// with exit code 3.
[[noreturn]] void fatal(std::string_view text, std::string_view detail = {});

// ORVANE_TIMING present (any value): "[orvane-timing] {label} epoch_ms={ms}".
void timing_hito(std::string_view label);
// "primer-present", at most once per process.
void timing_primer_present();
void aviso_error(std::string_view text);

// The SDL loop, or the two texts and exit code 3.
platform::window::EventLoop create_loop_or_exit();
[[noreturn]] void loop_ended_with_error(const std::string& error);

// A task's runtime must be the loop's: a headless or lifted handle stops the program.
[[noreturn]] void handle_without_loop();
[[noreturn]] void handle_lifted();

}  // namespace orvane_ui::eventloop
