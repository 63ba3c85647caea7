#pragma once
// The kinds of event that reach the loop from outside the main thread, one struct each; a
// `UserEvent` (app.hpp) holds one of them.
#include <cstdint>
#include <string>

#include "platform_a11y/a11y.hpp"

namespace orvane_ui::user_events {

template <class M>
struct Msg {
    M msg;
};
struct Exit {};
struct OpenWindow {
    std::uint64_t key = 0;
    std::string title;
    std::uint32_t width = 0, height = 0;
};
struct CloseWindow {
    std::uint64_t key = 0;
};
struct Minimize {
    bool minimize = false;
};
struct Fullscreen {
    bool enter = false;
};
struct Noop {};
struct Accessibility {
    platform::a11y::Event event;
};
struct FileDrop {
    std::string path;
};

}  // namespace orvane_ui::user_events
