// The renderer and the texture atlas on the real Vulkan device; a rendered frame presented
// to a window under a private X server.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_raster/gpu_atlas.hpp"
#include "orvane_raster/renderer.hpp"
#include "support/xvfb.hpp"

using namespace orvane_raster;
namespace gpu = platform::gpu;
namespace vec = platform::vector;
using platform::geom::Affine;
using platform::geom::FillRule;
using platform::geom::Rect;
using Rgba = std::array<int, 4>;

namespace {

class Gpu : public testing::Test {
  protected:
    void SetUp() override {
        unsetenv("ORVANE_WGPU_BACKEND");
        auto h = orvane_hal::Hal::new_inner().get();
        ASSERT_TRUE(h) << h.error().display() << " (lavapipe is enough)";
        hal = *h;
    }

    std::vector<uint8_t> read_back(const gpu::Texture& t) {
        uint32_t row = t.width() * gpu::bytes_per_texel(t.format());
        gpu::Buffer b =
            hal->device.create_buffer({"lectura", uint64_t(row) * t.height(),
                                       gpu::buffer_usage::MAP_READ | gpu::buffer_usage::COPY_DST});
        auto enc = hal->device.create_command_encoder("lectura");
        enc.copy_texture_to_buffer(t, 0, 0, {t.width(), t.height(), 1}, b, 0, row);
        hal->queue.submit({enc.finish()});
        return b.read();
    }

    std::optional<orvane_hal::Hal> hal;
};

vec::Image image_2x2() {
    vec::Image img;
    img.data = vec::Blob::from_vector(
        {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    img.width = img.height = 2;
    return img;
}

// A blue base, a red box and a green box.
vec::Scene test_scene(double w, double h) {
    vec::Scene s;
    s.fill(FillRule::NonZero, Affine::identity(), vec::Color{1, 0, 0, 1}, std::nullopt,
           Rect{0, 0, w / 2, h / 2});
    s.fill(FillRule::NonZero, Affine::identity(), vec::Color{0, 1, 0, 1}, std::nullopt,
           Rect{w / 2, h / 2, w, h});
    return s;
}

}  // namespace

TEST(RasterError, Texts) {
    EXPECT_EQ(RasterError::init("x").display(), "gpu init: x");
    EXPECT_EQ(RasterError::render("y").display(), "gpu render: y");
    EXPECT_EQ(RasterError::init("x").debug(), "Init(x)");
    EXPECT_EQ(RasterError::render("y").debug(), "Render(y)");
}

TEST_F(Gpu, RendersTheSceneOverTheBaseColour) {
    auto r = Renderer::create(*hal);
    ASSERT_TRUE(r);
    auto inter = orvane_hal::create_intermediate(hal->device, 20, 10);
    // The target is bigger than what is drawn: only the given size is written.
    ASSERT_TRUE(
        r->render_to_view(*hal, test_scene(16, 8), inter.view, 16, 8, vec::Color{0, 0, 1, 1}));
    hal->queue.submit({});
    auto px = read_back(inter.texture);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * 20 + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(12, 6), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(12, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(2, 7), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(18, 2), (Rgba{0, 0, 0, 0}));  // outside the rendered size

    // A transparent base leaves transparent pixels where nothing is drawn.
    ASSERT_TRUE(
        r->render_to_view(*hal, test_scene(16, 8), inter.view, 16, 8, vec::Color{0, 0, 0, 0}));
    hal->queue.submit({});
    px = read_back(inter.texture);
    EXPECT_EQ(at(12, 1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(at(2, 2), (Rgba{255, 0, 0, 255}));
}

TEST_F(Gpu, RefusesTargetsItCannotFill) {
    auto r = Renderer::create(*hal);
    ASSERT_TRUE(r);
    auto inter = orvane_hal::create_intermediate(hal->device, 8, 8);
    auto e = r->render_to_view(*hal, test_scene(8, 8), inter.view, 9, 8, vec::Color{});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().display(), "gpu render: el destino mide 8x8; no caben 9x8");
    gpu::Texture hdr = hal->device.create_texture(
        {"hdr", {4, 4, 1}, 1, 1, gpu::TextureFormat::Rgba16Float, gpu::usage::COPY_DST});
    e = r->render_to_view(*hal, test_scene(4, 4), hdr.create_view(), 4, 4, vec::Color{});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, RasterError::Kind::Render);
    // Nothing to draw is not a failure.
    EXPECT_TRUE(r->render_to_view(*hal, test_scene(4, 4), inter.view, 0, 4, vec::Color{}));
}

TEST_F(Gpu, ImagesAreMarkedOncePerFirstSighting) {
    auto r = Renderer::create(*hal);
    ASSERT_TRUE(r);
    auto inter = orvane_hal::create_intermediate(hal->device, 8, 8);
    vec::Image img = image_2x2();
    vec::Scene with_image;
    with_image.fill(FillRule::NonZero, Affine::identity(), img, std::nullopt, Rect{0, 0, 2, 2});
    with_image.fill(FillRule::NonZero, Affine::identity(), img, std::nullopt, Rect{4, 4, 6, 6});
    ASSERT_TRUE(r->render_to_view(*hal, with_image, inter.view, 8, 8, vec::Color{}));
    EXPECT_EQ(r->seen_images(), std::vector<uint64_t>{img.data.id()});
    ASSERT_TRUE(r->render_to_view(*hal, with_image, inter.view, 8, 8, vec::Color{}));
    EXPECT_EQ(r->seen_images(), std::vector<uint64_t>{img.data.id()});
    // A frame without any patch empties the list; the image then counts as new again.
    vec::Scene colour_only = test_scene(8, 8);
    ASSERT_TRUE(r->render_to_view(*hal, colour_only, inter.view, 8, 8, vec::Color{}));
    EXPECT_TRUE(r->seen_images().empty());
    ASSERT_TRUE(r->render_to_view(*hal, with_image, inter.view, 8, 8, vec::Color{}));
    EXPECT_EQ(r->seen_images(), std::vector<uint64_t>{img.data.id()});
    hal->queue.submit({});
    auto px = read_back(inter.texture);
    EXPECT_EQ(px[0], 255);  // the image's red texel at (0, 0)
    EXPECT_EQ(px[1], 0);
}

TEST_F(Gpu, AtlasUploadIsClippedToTheAtlas) {
    gpu::Device& d = hal->device;
    gpu_atlas::AtlasBindingLayout binding_layout{
        d.create_bind_group_layout("atlas",
                                   {{0, gpu::stage::FRAGMENT, gpu::BindingType::SampledTexture},
                                    {1, gpu::stage::FRAGMENT, gpu::BindingType::Sampler}}),
        d.create_sampler({"atlas"})};
    auto single = gpu_atlas::AtlasTextura::create(d, binding_layout, 0);
    EXPECT_EQ(single.edge, 1u);
    EXPECT_EQ(single.texture.width(), 1u);
    EXPECT_EQ(single.texture.height(), 1u);
    EXPECT_EQ(single.texture.format(), gpu::TextureFormat::R8Unorm);

    const uint32_t s = 8;
    auto a = gpu_atlas::AtlasTextura::create(d, binding_layout, s);
    ASSERT_TRUE(a.texture.valid());
    std::vector<uint8_t> img(s * s);
    for (uint32_t i = 0; i < s * s; ++i) img[i] = uint8_t(i + 1);
    a.subir(hal->queue, img, s - 2, 1, 10, 2);  // two columns
    a.subir(hal->queue, img, 1, s - 1, 2, 5);   // one row
    a.subir(hal->queue, img, s, 0, 3, 3);       // starts outside: nothing
    a.subir(hal->queue, img, 0, 0, 0, 3);       // empty: nothing
    a.subir(hal->queue, std::span<const uint8_t>(img).first(10), 0, 4, 2, 2);  // too short
    hal->queue.submit({});
    auto px = read_back(a.texture);
    ASSERT_EQ(px.size(), size_t(s * s));
    for (uint32_t y = 0; y < s; ++y)
        for (uint32_t x = 0; x < s; ++x) {
            bool written = (x >= s - 2 && y >= 1 && y < 3) || (y == s - 1 && x >= 1 && x < 3);
            EXPECT_EQ(px[y * s + x], written ? img[y * s + x] : 0) << x << "," << y;
        }
}

using gpu::test_support::esperar_pixel;

TEST(RendererWindow, ASceneReachesTheWindow) {
    gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("raster", 0, 0, 120, 80, SDL_WINDOW_SHOWN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    {
        unsetenv("ORVANE_WGPU_BACKEND");
        auto win = std::make_shared<gpu::SdlWindow>(w);
        auto rebuilt = orvane_hal::Hal::recreate_for_window(win);
        ASSERT_TRUE(rebuilt) << rebuilt.error().display();
        auto& [hal, surface] = *rebuilt;
        auto r = Renderer::create(hal);
        ASSERT_TRUE(r);
        orvane_hal::BlurCompositor blur(hal.device);
        for (auto [width_px, height_px] : {std::pair<uint32_t, uint32_t>{120, 80}, {160, 100}}) {
            if (width_px != surface.width()) {
                SDL_SetWindowSize(w, int(width_px), int(height_px));
                SDL_PumpEvents();
                surface.resize(width_px, height_px);
            }
            auto f = surface.acquire();
            ASSERT_TRUE(f) << f.error().debug();
            ASSERT_EQ(f->width, width_px);
            ASSERT_TRUE(
                r->render(hal, test_scene(width_px, height_px), *f, vec::Color{0, 0, 1, 1}));
            // A blur confined to the lower-left quarter changes nothing there: it is one colour.
            auto enc = hal.device.create_command_encoder("frame");
            blur.blur(hal.device, hal.queue, enc, f->intermediate0, width_px, height_px,
                      {0, float(height_px) / 2, float(width_px) / 4, float(height_px) / 4}, 3.0f);
            hal.queue.submit({enc.finish()});
            surface.present(std::move(*f), hal);
            EXPECT_EQ(esperar_pixel(x, 5, 5, 0xff0000), 0xff0000u);
            EXPECT_EQ(esperar_pixel(x, int(width_px) - 5, 5, 0x0000ff), 0x0000ffu);
            EXPECT_EQ(esperar_pixel(x, int(width_px) - 5, int(height_px) - 5, 0x00ff00), 0x00ff00u);
            EXPECT_EQ(esperar_pixel(x, 5, int(height_px) - 5, 0x0000ff), 0x0000ffu);
        }
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
}
