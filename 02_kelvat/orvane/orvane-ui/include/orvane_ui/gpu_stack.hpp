#pragma once
// The main window's GPU stack: built with the window at the first resume, rebuilt after a
// device loss.
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "orvane_hal/hal.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/secondary_base.hpp"
#include "platform_a11y/a11y.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui::eventloop {

// Steps of the resume that build the window and its GPU stack, in order; on failure the
// step's fatal text ("create window", "hal", "surface", "renderer") and the error.
struct StackFailure {
    std::string step;
    std::string detail;
};
// A GPU context whose bring-up started early (`orvane_hal::Hal::begin_early`).
using EarlyHal = std::future<orvane_hal::EarlyBringUp>;
// `early`, when valid, is waited for and finished in place of bringing the context up
// here.
std::optional<StackFailure> build_stack(StateBase& st, platform::window::EventLoop& loop,
                                        const platform::window::WindowAttributes& attrs,
                                        const A11yFactory& factory, platform::a11y::EventSink sink,
                                        EarlyHal early = {});

// Rebuilds device, surface, renderer and compositors after a loss. Answers whether it
// succeeded (the caller then drops its render cache). After a failure the next attempt waits,
// twice as long each time up to a few seconds; a call before then only keeps the rebuild
// pending and the loop's wake-up set.
// The secondary windows get new surfaces on the new device; a window whose surface could not
// be remade keeps its old one.
bool rebuild_gpu_stack(StateBase& st, const std::vector<SecondaryBase*>& secondaries);

}  // namespace orvane_ui::eventloop
