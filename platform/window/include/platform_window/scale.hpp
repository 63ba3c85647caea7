#pragma once
// The scale factor of each window (physical pixels per logical pixel). SDL2 has no event of its
// own for a change of it, so the back end looks again wherever the window's sizes can change
// (a resize, a move to another display) and announces what differs from the last look.
#include <optional>
#include <unordered_map>

#include "platform_window/window.hpp"

namespace platform::window::scale {

class ScaleFactors {
  public:
    // The factor a window was made with: no change to announce.
    void remember(WindowId w, double factor) { last_[w] = factor; }
    // The event for `factor` when it differs from the last one seen for the window; a window
    // seen for the first time has nothing to compare with.
    std::optional<ev::ScaleFactorChanged> observe(WindowId w, double factor);

  private:
    std::unordered_map<WindowId, double> last_;
};

}  // namespace platform::window::scale
