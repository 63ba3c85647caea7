#pragma once
// The runtime's core and the main window's message-free state, declared for the headers of the
// frame's, the input's and the secondary windows' steps, which take them by reference only.

namespace orvane_ui {
class RuntimeCore;
struct StateBase;
}  // namespace orvane_ui
