#pragma once
// Touchpad pinches as the X server's input extension reports them (absolute scale since the
// start, angle since the previous event), turned into the window's pinch and rotation events.
#include <vector>

#include "platform_window/window.hpp"

namespace platform::window::gestures {

enum class Phase : std::uint8_t { Begin, Update, End };

struct PinchSample {
    Phase phase = Phase::Begin;
    double scale = 1.0;      // 1.0 at the start
    double angle_delta = 0;  // degrees since the previous sample
    bool cancelled = false;  // the end of a gesture the system withdrew
};

// One touchpad's pinch in progress.
class Pinch {
  public:
    // The pinch event, then the rotation event, of one sample.
    std::vector<WindowEvent> translate(const PinchSample& m);

  private:
    double last_scale_ = 1.0;
};

}  // namespace platform::window::gestures
