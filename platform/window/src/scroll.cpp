/*
 * Turns the scroll valuators of input devices into wheel events. set_axes records, per source
 * device, which valuators scroll, their direction and their increment. motion compares each new
 * absolute value with the last one kept for that valuator and converts the difference into wheel
 * steps. A source whose steps once come out fractional is marked precise, and from then on its
 * wheel events are given in pixels.
 */
#include "platform_window/scroll_xi.hpp"

#include <algorithm>
#include <cmath>

namespace platform::window::scroll {

void ScrollDevices::set_axes(int source, std::vector<Axis> axes) {
    auto& d = devices_[source];
    // Axes with a zero or non-finite increment are dropped, so the division in motion never uses
    // them.
    std::erase_if(axes,
                  [](const Axis& e) { return !std::isfinite(e.increment) || e.increment == 0; });
    // Values of valuators that are no longer scroll valuators are no baseline.
    std::erase_if(d.last, [&](const auto& u) {
        return std::none_of(axes.begin(), axes.end(),
                            [&](const Axis& e) { return e.number == u.first; });
    });
    d.axes = std::move(axes);
}

std::optional<ev::MouseWheel> ScrollDevices::motion(int source,
                                                    std::span<const ValuatorValue> values) {
    // Set even for an unknown source, so wheel_is_duplicate reflects the latest device.
    active_ = source;
    const auto it = devices_.find(source);
    if (it == devices_.end()) return std::nullopt;
    Device& d = it->second;
    double dx = 0, dy = 0;
    bool moved = false;
    for (const ValuatorValue& v : values) {
        if (!std::isfinite(v.value)) continue;
        for (const Axis& e : d.axes) {
            if (e.number != v.number) continue;
            const auto previous = d.last.find(e.number);
            const std::optional<double> before =
                previous == d.last.end() ? std::nullopt : std::optional(previous->second);
            d.last[e.number] = v.value;
            // The first value of a valuator only sets the baseline and moves nothing.
            if (!before) break;
            // E.g. previous 240, new 300, increment 120 gives 0.5 steps: fractional, so the device
            // becomes precise, and a vertical axis adds -0.5 to dy.
            const double steps = (v.value - *before) / e.increment;
            if (steps == 0) break;
            moved = true;
            if (std::abs(steps - std::round(steps)) > 1e-6) d.precise = true;
            // Down is positive for the valuator; the window's wheel counts up as positive.
            (e.vertical ? dy : dx) += e.vertical ? -steps : steps;
            break;
        }
    }
    if (!moved) return std::nullopt;
    if (!d.precise) return ev::MouseWheel{dx, dy, false};
    return ev::MouseWheel{dx * PIXELS_PER_STEP, dy * PIXELS_PER_STEP, true};
}

void ScrollDevices::forget_positions() {
    for (auto& [_, d] : devices_) d.last.clear();
}

// True when the last moving source has scroll axes, whose movement motion already counts.
bool ScrollDevices::wheel_is_duplicate() const {
    if (!active_) return false;
    const auto it = devices_.find(*active_);
    return it != devices_.end() && !it->second.axes.empty();
}

std::vector<Axis> axes_from_xi(XIAnyClassInfo* const* classes, int n) {
    std::vector<Axis> axes;
    for (int i = 0; i < n; ++i) {
        if (!classes[i] || classes[i]->type != XIScrollClass) continue;
        const auto* s = reinterpret_cast<const XIScrollClassInfo*>(classes[i]);
        axes.push_back({s->number, s->scroll_type == XIScrollTypeVertical, s->increment});
    }
    return axes;
}

std::vector<ValuatorValue> values_from_xi(const XIValuatorState& v) {
    std::vector<ValuatorValue> values;
    const double* next_value = v.values;
    // values holds one entry per set mask bit, in bit order, so the pointer advances only on set
    // bits.
    for (int i = 0; i < v.mask_len * 8; ++i)
        if (XIMaskIsSet(v.mask, i)) values.push_back({i, *next_value++});
    return values;
}

}  // namespace platform::window::scroll
