/*
 * Reports a window's scale factor only when it differs from the last one seen; the first value
 * only sets the baseline.
 */
#include "platform_window/escala.hpp"

namespace platform::window::escala {

std::optional<ev::ScaleFactorChanged> Escalas::observar(WindowId w, double factor) {
    const auto [it, nuevo] = ultimo_.try_emplace(w, factor);
    if (nuevo || it->second == factor) return std::nullopt;
    it->second = factor;
    return ev::ScaleFactorChanged{factor};
}

}  // namespace platform::window::escala
