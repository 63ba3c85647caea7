/*
 * Synthesizes key repeat for platforms that send none. on_key arms a repeatable press with a
 * deadline, before_wait turns each expired deadline into a Poll and then a Fire, and wake_at tells
 * the loop when to wake. Once any repeat event arrives, synthesis stops for good for this object.
 */
#include "orvane_ui/key_repeat.hpp"

namespace orvane_ui {

// Navigation and deletion keys always repeat, while text keys repeat only without Control, Alt or
// logo held.
bool key_repeatable(const platform::window::ev::KeyboardInput& k) {
    if (k.key.named) {
        const auto& v = k.key.value;
        if (v == "ArrowDown" || v == "ArrowLeft" || v == "ArrowRight" || v == "ArrowUp" ||
            v == "Backspace" || v == "Delete")
            return true;
    }
    return k.text.has_value() && !k.modifiers.control && !k.modifiers.alt && !k.modifiers.logo;
}

void KeyRepeat::on_key(const platform::window::ev::KeyboardInput& k, Instant now) {
    using platform::window::ElementState;
    if (k.repeat) {
        os_repeat_seen_ = true;
        armed_.reset();
    } else if (k.state == ElementState::Released) {
        if (armed_ && armed_->event.key == k.key) armed_.reset();
    } else if (!os_repeat_seen_) {
        if (key_repeatable(k))
            armed_ = Armed{now + KEY_REPEAT_DELAY, k, false};
        else
            armed_.reset();
    }
}

KeyRepeat::Step KeyRepeat::before_wait(Instant now) {
    if (os_repeat_seen_ || !armed_ || now < armed_->deadline) return Step::Nothing;
    // At an expired deadline the first call only polls; a Released handled before the next call
    // clears armed_ and cancels the fire.
    if (!armed_->poll_once) {
        armed_->poll_once = true;
        return Step::Poll;
    }
    armed_->poll_once = false;
    armed_->deadline = now + KEY_REPEAT_INTERVAL;
    return Step::Fire;
}

std::optional<KeyRepeat::Instant> KeyRepeat::wake_at() const {
    if (os_repeat_seen_ || !armed_) return std::nullopt;
    return armed_->deadline;
}

}  // namespace orvane_ui
