#pragma once
// Precise scrolling as the X server's input extension reports it: scroll valuators whose
// values grow with every step, one increment per wheel click. Turned into the window's wheel
// events, in lines for a device that only ever moves by whole clicks and in pixels for one that
// moves by fractions of a click (a touchpad, a high-resolution wheel).
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform_window/window.hpp"

namespace platform::window::scroll {

// The runtime counts 20 pixels of a touchpad as one line.
constexpr double PIXELS_PER_STEP = 20;

// One scroll valuator of a device.
struct Axis {
    int number = 0;
    bool vertical = true;
    double increment = 1;  // the valuator's change for one step down or right
};

// A valuator value carried by a motion event.
struct ValuatorValue {
    int number = 0;
    double value = 0;
};

// The scroll valuators of every device seen, and which device drives the pointer now.
class ScrollDevices {
  public:
    // The device's scroll valuators; none for a device that does not scroll this way.
    void set_axes(int source, std::vector<Axis> axes);
    bool knows(int source) const { return devices_.contains(source); }
    // The device now drives the pointer.
    void set_active(int source) { active_ = source; }
    // The wheel event of one motion of `source`, which also makes it the active device. None
    // when no scroll valuator moved; the first value of a valuator only says where counting
    // starts.
    std::optional<ev::MouseWheel> motion(int source, std::span<const ValuatorValue> values);
    // The pointer left the windows: what the valuators did elsewhere does not count.
    void forget_positions();
    // The server copies a scroll of a device with scroll valuators into legacy wheel buttons,
    // which SDL reports as whole lines: those are the active device's scrolls a second time.
    bool wheel_is_duplicate() const;

  private:
    struct Device {
        std::vector<Axis> axes;
        std::map<int, double> last;  // by valuator number
        bool precise = false;        // it has moved by a fraction of a step
    };
    std::unordered_map<int, Device> devices_;
    std::optional<int> active_;
};

}  // namespace platform::window::scroll
