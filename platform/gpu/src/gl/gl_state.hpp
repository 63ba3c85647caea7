#pragma once
// What the OpenGL back end keeps in the layer's objects: GL names, an encoder's deferred
// commands, a window's EGL surface. Plain data, so that the shared sources need no GL header.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::gpu::detail {
struct TextureState;
}

namespace platform::gpu::detail::gl {

// An EGL display, and one GL context per device (gl.hpp).
struct Display;
struct Context;
// The open pass's pipeline and groups.
struct Pass;

struct TextureObjects {
    uint32_t texture = 0;
    uint32_t framebuffer = 0;  // made on first use as a render target
};
struct SamplerObjects {
    uint32_t sampler = 0;
};
struct BufferObjects {
    uint32_t buffer = 0;
};
// The module's SPIR-V words, and the combined samplers' (unit, sampler binding).
struct ShaderObjects {
    std::vector<uint32_t> words;
    std::vector<std::pair<uint32_t, uint32_t>> samplers;
};
struct PipelineObjects {
    uint32_t program = 0;
    std::vector<std::pair<uint32_t, uint32_t>> samplers;
};
// OpenGL runs an encoder's commands when it is submitted.
struct EncoderObjects {
    std::vector<std::function<void()>> commands;
    std::shared_ptr<Pass> pass;
};
// The X11 window, and its EGL surface once a device configures it.
struct WindowObjects {
    void* x_display = nullptr;
    uint64_t x_window = 0;
    void* surface = nullptr;
    std::shared_ptr<Display> display;
    bool lost = false;
};
// The images handed out in turn; present copies one onto the window.
struct SurfaceObjects {
    std::vector<std::shared_ptr<TextureState>> images;
    uint32_t next = 0;
};

}  // namespace platform::gpu::detail::gl
