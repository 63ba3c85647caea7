#pragma once

#include "platform_flex/flex.hpp"

namespace prueba {

// A style of a fixed border-box size in points, for the views and layouts tests and
// benchmarks build.
inline platform::flex::Style caja(float w, float h) {
    platform::flex::Style s;
    s.size = {platform::flex::Dimension::points(w), platform::flex::Dimension::points(h)};
    return s;
}

}  // namespace prueba
