/*
 * Lazily builds one GPU device and queue, then one GpuRenderer on them, each held in a
 * function-local static so all tests in the process share them. The backend is Vulkan unless
 * PRUEBA_GPU_BACKEND is exactly "gl". render() draws a Scene into a fresh texture from target(),
 * and read_back() copies that texture into a mappable buffer and returns its bytes. target() and
 * read_back() expect device() to have succeeded; render() reaches them only after renderer() does,
 * and renderer() succeeds only when device() did.
 */
#pragma once
// The device (Vulkan's lavapipe, or OpenGL's llvmpipe when PRUEBA_GPU_BACKEND is "gl") and a
// renderer shared by the tests of one process, and rendering a scene on it into RGBA bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "platform_gpu/gpu.hpp"
#include "platform_vector/gpu_renderer.hpp"

namespace platform::vector::testing_gpu {

struct Device {
    gpu::Device device;
    gpu::Queue queue;
};

inline Device* device() {
    // The lambda runs once per process, so a failed setup is cached as nullopt and later calls
    // return nullptr without retrying.
    static std::optional<Device> d = []() -> std::optional<Device> {
        const char* b = std::getenv("PRUEBA_GPU_BACKEND");
        const bool gl = b && std::string_view(b) == "gl";
        gpu::Instance i =
            gpu::Instance::create({gl ? gpu::Backends::gl() : gpu::Backends::vulkan(), nullptr});
        auto a = i.request_adapter({});
        if (!a) return std::nullopt;
        // Asks for the adapter's full limits rather than defaults.
        auto dq = a->request_device({"vector-pruebas", a->limits(), gpu::MemoryHints::Performance});
        if (!dq) return std::nullopt;
        return Device{dq->device, dq->queue};
    }();
    return d ? &*d : nullptr;
}

inline GpuRenderer* renderer() {
    static std::optional<GpuRenderer> r = []() -> std::optional<GpuRenderer> {
        Device* d = device();
        if (!d) return std::nullopt;
        auto g = GpuRenderer::create(d->device, d->queue);
        if (!g) return std::nullopt;
        return std::move(*g);
    }();
    return r ? &*r : nullptr;
}

inline gpu::Texture target(std::uint32_t w, std::uint32_t h,
                           gpu::TextureFormat f = gpu::TextureFormat::Rgba8Unorm) {
    return device()->device.create_texture({"destino",
                                            {w, h, 1},
                                            1,
                                            1,
                                            f,
                                            gpu::usage::RENDER_ATTACHMENT |
                                                gpu::usage::TEXTURE_BINDING | gpu::usage::COPY_SRC |
                                                gpu::usage::COPY_DST});
}

inline std::vector<std::uint8_t> read_back(const gpu::Texture& t) {
    Device* d = device();
    // Assumes 4 bytes per texel, as in the default Rgba8Unorm; a 300-pixel-wide texture gives
    // 1200-byte rows.
    const std::uint32_t row = t.width() * 4;
    gpu::Buffer b =
        d->device.create_buffer({"lectura", std::uint64_t(row) * t.height(),
                                 gpu::buffer_usage::MAP_READ | gpu::buffer_usage::COPY_DST});
    auto enc = d->device.create_command_encoder("lectura");
    enc.copy_texture_to_buffer(t, 0, 0, {t.width(), t.height(), 1}, b, 0, row);
    d->queue.submit({enc.finish()});
    return b.read();
}

// The scene rendered on the device into w × h RGBA bytes (premultiplied).
inline std::vector<std::uint8_t> render(const Scene& s, int w, int h, const Color& base,
                                        std::optional<RasterError>* error = nullptr) {
    GpuRenderer* r = renderer();
    if (!r) {
        ADD_FAILURE() << "no GPU device (lavapipe or llvmpipe is enough)";
        // Zero-filled bytes of the expected w × h × 4 size let the calling test keep running its
        // own checks.
        return std::vector<std::uint8_t>(std::size_t(w) * h * 4);
    }
    gpu::Texture t = target(std::uint32_t(w), std::uint32_t(h));
    auto res = r->render(s, t.create_view(), std::uint32_t(w), std::uint32_t(h), base);
    // With an out-parameter, the caller judges the result itself instead of the test failing here.
    if (error) {
        *error = res ? std::nullopt : std::optional<RasterError>(res.error());
    } else {
        EXPECT_TRUE(res.has_value()) << (res ? "" : res.error().message());
    }
    return read_back(t);
}

}  // namespace platform::vector::testing_gpu
