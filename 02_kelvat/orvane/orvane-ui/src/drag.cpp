/*
 * Keeps a bounded history of drag steps and turns its recent part into a velocity: past
 * DRAG_MAX_SAMPLES the oldest samples go, and the velocity is the deltas summed within
 * DRAG_VELOCITY_WINDOW of now, divided by the seconds since the earliest of them.
 */
#include "orvane_ui/drag.hpp"

#include <algorithm>
#include <optional>

namespace orvane_ui {

void push_drag_sample(std::vector<DragSample>& samples, DragSample s) {
    samples.push_back(s);
    if (samples.size() > DRAG_MAX_SAMPLES)
        samples.erase(samples.begin(),
                      samples.begin() + std::ptrdiff_t(samples.size() - DRAG_MAX_SAMPLES));
}

std::pair<float, float> compute_drag_velocity(const std::vector<DragSample>& samples, Instant now) {
    if (samples.empty()) return {0.0f, 0.0f};
    // Subtracting the window from an instant near the clock's minimum would overflow, so in that
    // case every sample counts.
    const bool representable =
        now.time_since_epoch() >= Instant::duration::min() + DRAG_VELOCITY_WINDOW;
    const Instant since = representable ? now - DRAG_VELOCITY_WINDOW : Instant::min();
    double sx = 0, sy = 0;
    std::optional<Instant> first;
    for (const DragSample& s : samples) {
        if (s.time < since) continue;
        if (!first || s.time < *first) first = s.time;
        sx += s.dx;
        sy += s.dy;
    }
    if (!first) return {0.0f, 0.0f};
    const float span = std::chrono::duration<float>(now - *first).count();
    // A span this short, including a negative one from samples later than now, yields zero instead
    // of a huge speed.
    if (span < DRAG_MIN_SPAN_SECONDS) return {0.0f, 0.0f};
    return {float(sx) / span, float(sy) / span};
}

}  // namespace orvane_ui
