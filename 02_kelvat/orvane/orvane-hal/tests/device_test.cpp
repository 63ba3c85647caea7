// The passes on the real devices (Vulkan and OpenGL), read back against the same arithmetic on
// the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "support.hpp"

using namespace orvane_hal;
namespace gpu = platform::gpu;
using test_env::Variable;

namespace {

using Image = std::vector<float>;  // RGBA, 0..1, row-major

// The parameter is the ORVANE_WGPU_BACKEND value that picks the back end.
class DeviceTest : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        Variable b("ORVANE_WGPU_BACKEND", GetParam());
        auto h = Hal::new_inner().get();
        ASSERT_TRUE(h) << h.error().display() << " (lavapipe and llvmpipe are enough)";
        hal = *h;
    }
    gpu::Backend backend() const {
        return std::string_view(GetParam()) == "gl" ? gpu::Backend::Gl : gpu::Backend::Vulkan;
    }

    gpu::Texture textura(uint32_t w, uint32_t h, const Image& px) {
        auto t = create_intermediate(hal->device, w, h).texture;
        std::vector<uint8_t> bytes(px.size());
        for (size_t i = 0; i < px.size(); ++i) bytes[i] = uint8_t(std::lround(px[i] * 255.0f));
        hal->queue.write_texture(t, 0, 0, bytes, w * 4, {w, h, 1});
        return t;
    }

    Image read_back(const gpu::Texture& t) {
        uint32_t w = t.width(), h = t.height();
        gpu::Buffer b =
            hal->device.create_buffer({"lectura", uint64_t(w) * h * 4,
                                       gpu::buffer_usage::MAP_READ | gpu::buffer_usage::COPY_DST});
        auto enc = hal->device.create_command_encoder("lectura");
        enc.copy_texture_to_buffer(t, 0, 0, {w, h, 1}, b, 0, w * 4);
        hal->queue.submit({enc.finish()});
        auto bytes = b.read();
        Image out(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) out[i] = float(bytes[i]) / 255.0f;
        return out;
    }

    static Image pattern(uint32_t w, uint32_t h) {
        Image px(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                float* p = &px[(size_t(y) * w + x) * 4];
                p[0] = float((x * 37 + y * 11) % 256) / 255.0f;
                p[1] = float((x * 5 + y * 71) % 256) / 255.0f;
                p[2] = (x + y) % 2 ? 1.0f : 0.0f;
                p[3] = float(128 + (x * y) % 128) / 255.0f;
            }
        return px;
    }

    static void expect_near(const Image& gpu_px, const Image& cpu_px, uint32_t w, float tol) {
        ASSERT_EQ(gpu_px.size(), cpu_px.size());
        for (size_t i = 0; i < gpu_px.size(); ++i)
            ASSERT_NEAR(gpu_px[i], cpu_px[i], tol)
                << "pixel " << (i / 4) % w << "," << (i / 4) / w << " channel " << i % 4;
    }

    std::optional<Hal> hal;
};

float q8(float v) {
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(PerBackend, DeviceTest, testing::Values("vulkan", "gl"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

TEST_P(DeviceTest, BringUpOnTheRealDevice) {
    EXPECT_EQ(hal->device.label(), "orvane-hal-device");
    EXPECT_EQ(hal->adapter.info().backend, backend());
    uint32_t d2 = hal->device.limits().max_texture_dimension_2d;
    EXPECT_EQ(d2 & (d2 - 1), 0u) << d2;
    EXPECT_EQ(hal->device.limits().max_texture_dimension_1d,
              hal->adapter.limits().max_texture_dimension_1d);
}

TEST(BackendSets, EachOverrideNameFindsItsBackEnd) {
    const std::pair<const char*, gpu::Backend> cases[] = {
        {"gl", gpu::Backend::Gl},      {" GLES ", gpu::Backend::Gl},
        {"opengl", gpu::Backend::Gl},  {"egl", gpu::Backend::Gl},
        {"vk", gpu::Backend::Vulkan},  {"primary", gpu::Backend::Vulkan},
        {"all", gpu::Backend::Vulkan},
    };
    for (auto [value, expected] : cases) {
        Variable b("ORVANE_WGPU_BACKEND", value);
        auto h = Hal::new_inner().get();
        ASSERT_TRUE(h) << value << ": " << h.error().display();
        EXPECT_EQ(h->adapter.info().backend, expected) << value;
    }
}

TEST_P(DeviceTest, ALostDeviceRaisesTheProcessFlag) {
    DEVICE_PERDIDO_GLOBAL = false;
    std::string warnings = test_env::warnings_from([&] { hal->device.destroy(); });
    EXPECT_TRUE(DEVICE_PERDIDO_GLOBAL);
    EXPECT_EQ(warnings, "orvane-hal: DEVICE PERDIDO (Destroyed): el dispositivo fue destruido\n");
    DEVICE_PERDIDO_GLOBAL = false;
}

// The shaders enter at "vs" and "fs" in either back end's SPIR-V, and the pipelines are linked
// when the passes are made.
TEST_P(DeviceTest, PassesMakeTheirPipelinesWhenMade) {
    hal->device.push_error_scope(gpu::ErrorFilter::Validation);
    OverlayCompositor overlay(hal->device);
    BlurCompositor blur(hal->device);
    ColorFilterCompositor filter(hal->device);
    auto error = hal->device.pop_error_scope();
    EXPECT_FALSE(error) << error->display();
    EXPECT_TRUE(overlay.pipeline());
    EXPECT_TRUE(blur.pipeline());
    EXPECT_TRUE(filter.pipeline());
}

TEST_P(DeviceTest, BlurMatchesTheCpu) {
    const uint32_t W = 24, H = 20;
    const Image src = pattern(W, H);
    gpu::Texture t = textura(W, H, src);
    const Rect rect{3.5f, 2.0f, 14.0f, 11.7f};
    const float sigma = 1.5f;
    BlurCompositor blur(hal->device);
    auto enc = hal->device.create_command_encoder("blur");
    blur.blur(hal->device, hal->queue, enc, t.create_view(), W, H, rect, sigma);
    hal->queue.submit({enc.finish()});
    Image got = read_back(t);

    // The CPU model: a fresh scratch is zero; only the scissor is written in either pass.
    const Scissor rc = *scissor_for(rect, W, H);
    const int r = int(blur_radius(sigma));
    Image base(src.size()), scratch(src.size(), 0.0f), want;
    for (size_t i = 0; i < src.size(); ++i) base[i] = q8(src[i]);
    want = base;
    auto inside = [&](uint32_t x, uint32_t y) {
        return x >= rc.x && x < rc.x + rc.width && y >= rc.y && y < rc.y + rc.height;
    };
    auto blur_pass = [&](const Image& from, Image& a, int dx, int dy) {
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                if (!inside(x, y)) continue;
                for (int c = 0; c < 4; ++c) {
                    float sum = 0, weights = 0;
                    for (int i = -r; i <= r; ++i) {
                        int sx = std::clamp(int(x) + dx * i, 0, int(W) - 1);
                        int sy = std::clamp(int(y) + dy * i, 0, int(H) - 1);
                        float w = std::exp(-float(i * i) / (2 * sigma * sigma));
                        sum += w * from[(size_t(sy) * W + sx) * 4 + c];
                        weights += w;
                    }
                    a[(size_t(y) * W + x) * 4 + c] = q8(sum / weights);
                }
            }
    };
    blur_pass(base, scratch, 1, 0);
    blur_pass(scratch, want, 0, 1);
    expect_near(got, want, W, 2.5f / 255.0f);
}

TEST_P(DeviceTest, ColourFilterMatchesTheCpu) {
    const uint32_t W = 16, H = 12;
    const Image src = pattern(W, H);
    gpu::Texture t = textura(W, H, src);
    const Rect rect{-4, 2, 12, 30};
    // Grey on red, green and blue; alpha kept; the second call saturates red with a bias.
    const ColorMatrix grey{0.33f, 0.33f, 0.33f, 0, 0, 0.33f, 0.33f, 0.33f, 0, 0,
                           0.33f, 0.33f, 0.33f, 0, 0, 0,     0,     0,     1, 0};
    const ColorMatrix red{1, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    ColorFilterCompositor filter(hal->device);
    auto enc = hal->device.create_command_encoder("filtro");
    filter.apply(hal->device, hal->queue, enc, t.create_view(), W, H, rect, grey);
    filter.apply(hal->device, hal->queue, enc, t.create_view(), W, H, {10, 0, 3, 3}, red);
    hal->queue.submit({enc.finish()});
    Image got = read_back(t);

    Image want(src.size());
    for (size_t i = 0; i < src.size(); ++i) want[i] = q8(src[i]);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            float* p = &want[(size_t(y) * W + x) * 4];
            if (x < 8 && y >= 2) {
                float g = q8(0.33f * (p[0] + p[1] + p[2]));
                p[0] = p[1] = p[2] = g;
            }
            if (x >= 10 && x < 13 && y < 3) p[0] = 1.0f;
        }
    expect_near(got, want, W, 1.5f / 255.0f);
}

TEST_P(DeviceTest, OverlayBlendsPremultipliedOrStraight) {
    const uint32_t W = 8, H = 8;
    Image black(W * H * 4, 0.0f);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 1.0f;
    Image half(4, 1.0f);
    half[3] = 128.0f / 255.0f;
    for (bool straight : {false, true}) {
        Variable v("ORVANE_OVERLAY_BLEND",
                   straight ? std::optional<std::string>("STRAIGHT") : std::nullopt);
        OverlayCompositor o(hal->device);
        ASSERT_EQ(o.straight(), straight);
        gpu::Texture target_img = textura(W, H, black);
        gpu::Texture source_img = textura(1, 1, half);
        auto enc = hal->device.create_command_encoder("overlay");
        o.composite(hal->device, hal->queue, enc, target_img.create_view(),
                    source_img.create_view());
        hal->queue.submit({enc.finish()});
        Image got = read_back(target_img);
        const float expected = straight ? 128.0f / 255.0f : 1.0f;
        for (size_t i = 0; i < got.size(); i += 4) {
            ASSERT_NEAR(got[i], expected, 1.5f / 255.0f) << straight;
            ASSERT_NEAR(got[i + 3], 1.0f, 1.0f / 255.0f);
        }
    }
}

TEST_P(DeviceTest, OverlayStretchesTheSourceOntoTheRectangle) {
    const uint32_t W = 16, H = 16;
    gpu::Texture target_img = textura(W, H, Image(W * H * 4, 0.0f));
    // Two by two opaque source: red, green over blue, white.
    const Image source_px{1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
    gpu::Texture source_img = textura(2, 2, source_px);
    OverlayCompositor o(hal->device);
    auto enc = hal->device.create_command_encoder("overlay");
    o.composite_rect(hal->device, hal->queue, enc, target_img.create_view(),
                     source_img.create_view(), {4, 2, 8, 10}, W, H);
    hal->queue.submit({enc.finish()});
    Image got = read_back(target_img);
    auto px = [&](uint32_t x, uint32_t y) {
        const float* p = &got[(size_t(y) * W + x) * 4];
        return std::array<int, 4>{int(std::lround(p[0] * 255)), int(std::lround(p[1] * 255)),
                                  int(std::lround(p[2] * 255)), int(std::lround(p[3] * 255))};
    };
    using C = std::array<int, 4>;
    EXPECT_EQ(px(4, 2), (C{255, 0, 0, 255}));
    EXPECT_EQ(px(11, 2), (C{0, 255, 0, 255}));
    EXPECT_EQ(px(4, 11), (C{0, 0, 255, 255}));
    EXPECT_EQ(px(11, 11), (C{255, 255, 255, 255}));
    EXPECT_EQ(px(7, 6), (C{255, 0, 0, 255}));
    EXPECT_EQ(px(8, 7), (C{255, 255, 255, 255}));
    for (auto [x, y] : {std::pair<uint32_t, uint32_t>{3, 2}, {12, 2}, {4, 1}, {4, 12}, {0, 0}})
        EXPECT_EQ(px(x, y), (C{0, 0, 0, 0})) << x << "," << y;
}
