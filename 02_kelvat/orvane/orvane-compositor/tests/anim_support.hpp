#pragma once
// The clock start and the linear easing that the animation tests share.
#include <chrono>

#include "orvane_compositor/anim.hpp"

inline const orvane_compositor::anim::Instant T0{std::chrono::seconds(100)};

inline float linear(float t) {
    return t;
}
