#pragma once
// Taps, double taps and long presses: when a click held back for a possible double tap is
// delivered or dropped, and when a long press fires. Message-free; the runtime pairs each
// record with what it delivers.
#include <chrono>
#include <optional>

namespace orvane_ui {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds DOUBLE_TAP_WINDOW{400};  // second tap within
inline constexpr double DOUBLE_TAP_RADIUS = 16.0;                   // and this near the first
inline constexpr std::chrono::milliseconds LONG_PRESS_DELAY{500};
inline constexpr double TAP_CANCEL_DISTANCE = 6.0;         // a move past this drops a held tap
inline constexpr double LONG_PRESS_CANCEL_DISTANCE = 8.0;  // and this a pending long press

// Strictly farther than `radius` from (x0, y0).
bool farther_than(double x0, double y0, double x, double y, double radius);

// The last tap on a double-tap node.
struct LastTap {
    Instant time;
    double x = 0, y = 0;
};

// Whether a tap at (x, y) now is the second of a double tap.
bool double_tap_qualifies(const std::optional<LastTap>& last, Instant now, double x, double y);

// A click held back: until the release, and with a deadline until then as well.
struct HeldTap {
    std::optional<Instant> deadline;
    double x = 0, y = 0;  // the press
    bool released = false;

    // The pointer moved to (px, py): whether the tap is off.
    bool cancelled_by_move(double px, double py) const {
        return farther_than(x, y, px, py, TAP_CANCEL_DISTANCE);
    }
    // The button went up: true when the tap is due now, else it waits for its deadline.
    bool release(Instant now);
    // Due at the before-waiting step.
    bool due(Instant now) const { return released && deadline && now >= *deadline; }
    // What the loop's wait must not sleep past.
    std::optional<Instant> wake_at() const {
        return released ? deadline : std::optional<Instant>{};
    }
};

// A long press waiting for its deadline.
struct LongPressTimer {
    Instant deadline;
    double x = 0, y = 0;  // the press

    static LongPressTimer from_press(Instant now, double x, double y) {
        return {now + LONG_PRESS_DELAY, x, y};
    }
    bool cancelled_by_move(double px, double py) const {
        return farther_than(x, y, px, py, LONG_PRESS_CANCEL_DISTANCE);
    }
    bool due(Instant now) const { return now >= deadline; }
};

}  // namespace orvane_ui
