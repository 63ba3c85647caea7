#pragma once
// The warning writer: the GPU layer's and the runtime's diagnostic lines go to standard
// error through here, one whole line each.
#include <atomic>
#include <string_view>

namespace orvane_hal::aviso {

// Set for good by the first write that finds standard error's reader gone.
inline std::atomic<bool> ENMUDECIDO{false};

// Writes the message and a line feed; never fails.
void escribir(std::string_view message);
bool enmudecido();

}  // namespace orvane_hal::aviso
