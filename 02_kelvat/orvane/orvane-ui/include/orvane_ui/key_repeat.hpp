#pragma once
// Software key repeat for systems that do not repeat keys themselves: armed by an eligible
// press, fired by the loop's before-waiting step, dropped by the release of the same key.
#include <chrono>
#include <optional>

#include "platform_window/window.hpp"

namespace orvane_ui {

inline constexpr std::chrono::milliseconds KEY_REPEAT_DELAY{600};    // first repeat after press
inline constexpr std::chrono::milliseconds KEY_REPEAT_INTERVAL{40};  // then one every

// Arrows, Backspace and Delete, or a key that types text without ctrl, alt or meta.
bool key_repeatable(const platform::window::ev::KeyboardInput& k);

class KeyRepeat {
  public:
    using Instant = std::chrono::steady_clock::time_point;
    struct Armed {
        Instant deadline;
        platform::window::ev::KeyboardInput event;
        bool poll_once = false;
    };

    // Bookkeeping for every key event of the window, before the application sees it.
    void on_key(const platform::window::ev::KeyboardInput& k, Instant now);

    enum class Step : std::uint8_t { Nothing, Poll, Fire };
    // The before-waiting step: the first pass past the deadline only asks for one more pass,
    // the next fires and re-arms 40 ms later.
    Step before_wait(Instant now);

    // The deadline the loop's wait must honour; none once the system repeats keys itself.
    std::optional<Instant> wake_at() const;

    const std::optional<Armed>& armed() const { return armed_; }
    bool os_repeat_seen() const { return os_repeat_seen_; }

  private:
    std::optional<Armed> armed_;
    bool os_repeat_seen_ = false;
};

}  // namespace orvane_ui
