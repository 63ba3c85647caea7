#pragma once
// Why a scene was not drawn, or not drawn whole, by either renderer.
#include <cstdint>
#include <string>

namespace platform::vector {

enum class RasterErrorKind : std::uint8_t {
    InvalidTarget,    // no pixels, a zero or too large size, a stride below width × 4, a format
                      // not drawn to
    UnreadableFont,   // a glyph run's font could not be opened; the rest was drawn
    UnreadableImage,  // an image whose bytes are fewer than width × height × 4; skipped
    Cairo,            // cairo refused (out of memory and the like)
    MalformedScene,   // streams that do not add up; drawn up to the fault
    Shader,           // a shader or pipeline the device refused
    Allocation,       // a buffer or texture the device could not make
    TooLarge,         // an image or the frame's tables exceed the device's limits
    DeviceLost,
};

struct RasterError {
    RasterErrorKind kind;
    std::string detail;
    // Spanish text for warnings.
    std::string message() const;
};

}  // namespace platform::vector
