/*
 * Reports a window's scale factor only when it differs from the last one seen; the first value
 * only sets the baseline.
 */
#include "platform_window/scale.hpp"

namespace platform::window::scale {

std::optional<ev::ScaleFactorChanged> ScaleFactors::observe(WindowId w, double factor) {
    const auto [it, first_seen] = last_.try_emplace(w, factor);
    if (first_seen || it->second == factor) return std::nullopt;
    it->second = factor;
    return ev::ScaleFactorChanged{factor};
}

}  // namespace platform::window::scale
