#pragma once
// A drag's movement samples and its release velocity.
#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

namespace orvane_ui {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::size_t DRAG_MAX_SAMPLES = 8;                     // kept per drag
inline constexpr std::chrono::milliseconds DRAG_VELOCITY_WINDOW{100};  // samples older than this at
                                                                       // the release do not count
inline constexpr double DRAG_MIN_SPAN_SECONDS = 0.001;                 // seconds

struct DragSample {
    Instant time;
    double dx = 0, dy = 0;
};

// Appends the sample and drops the oldest beyond the last eight.
void push_drag_sample(std::vector<DragSample>& samples, DragSample s);

// Pixels per second over the samples of the last 100 ms; (0, 0) without any, or when they
// span less than a millisecond.
std::pair<float, float> compute_drag_velocity(const std::vector<DragSample>& samples, Instant now);

}  // namespace orvane_ui
