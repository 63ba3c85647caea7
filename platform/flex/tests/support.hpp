#pragma once
#include "platform_flex/flex.hpp"

// A style of a fixed border-box size.
inline platform::flex::Style fixed(float w, float h) {
    platform::flex::Style s;
    s.size = {platform::flex::Dimension::points(w), platform::flex::Dimension::points(h)};
    return s;
}
