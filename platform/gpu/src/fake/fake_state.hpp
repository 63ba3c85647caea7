#pragma once
// What the fake back end keeps in the layer's objects: a buffer's bytes.
#include <cstdint>
#include <vector>

namespace platform::gpu::detail::fake {

struct BufferObjects {
    std::vector<uint8_t> bytes;
};

}  // namespace platform::gpu::detail::fake
