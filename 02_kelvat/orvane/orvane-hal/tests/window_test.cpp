// A window surface on the real driver under a private X server: what is presented is what
// the X server shows.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "support.hpp"
#include "support/xvfb.hpp"

using namespace orvane_hal;
namespace gpu = platform::gpu;

namespace {

// Four coloured quadrants and a yellow square composited over the middle.
void draw_frame(Hal& hal, OverlayCompositor& o, Frame& f, const gpu::Texture& yellow) {
    const uint32_t W = f.width, H = f.height;
    std::vector<uint8_t> px(size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            uint8_t* p = &px[(size_t(y) * W + x) * 4];
            bool right = x >= W / 2, bottom = y >= H / 2;
            p[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
            p[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
            p[2] = bottom ? 255 : 0;
            p[3] = 255;
        }
    hal.queue.write_texture(f.intermediate0.texture(), 0, 0, px, W * 4, {W, H, 1});
    auto enc = hal.device.create_command_encoder("escena");
    o.composite_rect(hal.device, hal.queue, enc, f.intermediate0, yellow.create_view(),
                     {float(W / 2 - 8), float(H / 2 - 8), 16, 16}, W, H);
    hal.queue.submit({enc.finish()});
}

using platform::gpu::test_support::esperar_pixel;

// The parameter is the ORVANE_WGPU_BACKEND value that picks the back end.
class WindowTest : public testing::TestWithParam<const char*> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(PerBackend, WindowTest, testing::Values("vulkan", "gl"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

TEST_P(WindowTest, PresentsResizesAndSkipsAMinimisedWindow) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("orvane", 0, 0, 96, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    {
        auto win = std::make_shared<gpu::SdlWindow>(w);
        test_env::Variable b("ORVANE_WGPU_BACKEND", GetParam());
        auto h = Hal::new_inner().get();
        ASSERT_TRUE(h) << h.error().display();
        Hal hal = *h;
        auto s = WinitSurface::create(hal, win);
        ASSERT_TRUE(s) << s.error().display();
        EXPECT_EQ(s->width(), 96u);
        EXPECT_EQ(s->height(), 64u);
        OverlayCompositor overlay(hal.device);
        gpu::Texture yellow = create_intermediate(hal.device, 1, 1).texture;
        const uint8_t y[4] = {255, 255, 0, 255};
        hal.queue.write_texture(yellow, 0, 0, y, 4, {1, 1, 1});

        auto f = s->acquire();
        ASSERT_TRUE(f) << f.error().debug();
        draw_frame(hal, overlay, *f, yellow);
        s->present(std::move(*f), hal);
        EXPECT_EQ(esperar_pixel(x, 10, 10, 0xff0000), 0xff0000u);
        EXPECT_EQ(esperar_pixel(x, 85, 10, 0x00ff00), 0x00ff00u);
        EXPECT_EQ(esperar_pixel(x, 10, 55, 0x0000ff), 0x0000ffu);
        EXPECT_EQ(esperar_pixel(x, 85, 55, 0xffffff), 0xffffffu);
        EXPECT_EQ(esperar_pixel(x, 48, 32, 0xffff00), 0xffff00u);

        // The window grows: the surface follows and the new area shows the new frame.
        SDL_SetWindowSize(w, 128, 80);
        SDL_PumpEvents();
        s->resize(128, 80);
        EXPECT_EQ(s->width(), 128u);
        f = s->acquire();
        ASSERT_TRUE(f) << f.error().debug();
        EXPECT_EQ(f->width, 128u);
        draw_frame(hal, overlay, *f, yellow);
        s->present(std::move(*f), hal);
        EXPECT_EQ(esperar_pixel(x, 120, 75, 0xffffff), 0xffffffu);
        EXPECT_EQ(esperar_pixel(x, 100, 10, 0x00ff00), 0x00ff00u);
        EXPECT_EQ(esperar_pixel(x, 64, 40, 0xffff00), 0xffff00u);

        // Minimised (without a window manager iconifying is unmapping): the frame is skipped.
        SDL_MinimizeWindow(w);
        SDL_PumpEvents();
        if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED)) SDL_HideWindow(w);
        EXPECT_TRUE(win->minimized());
        auto tapada = s->acquire();
        ASSERT_FALSE(tapada);
        EXPECT_EQ(tapada.error(), SurfaceError::of(SurfaceError::Kind::Occluded));
        SDL_ShowWindow(w);
        SDL_RestoreWindow(w);
        SDL_PumpEvents();
        f = s->acquire();
        EXPECT_TRUE(f);
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
}

// ORVANE_PRESENT_MODE takes a mode only where the window system has it; otherwise mailbox if
// offered, else first-in-first-out. EGL offers no mailbox, and Mesa's software path on Xvfb
// swaps only at interval 1: every choice on OpenGL there is first-in-first-out.
TEST_P(WindowTest, ThePresentModeVariableTakesOnlyOfferedModes) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* w = SDL_CreateWindow("orvane", 0, 0, 32, 32, SDL_WINDOW_SHOWN);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    {
        using PM = gpu::PresentMode;
        auto win = std::make_shared<gpu::SdlWindow>(w);
        test_env::Variable b("ORVANE_WGPU_BACKEND", GetParam());
        auto h = Hal::new_inner().get();
        ASSERT_TRUE(h) << h.error().display();
        Hal hal = *h;
        std::vector<PM> offered;
        {
            auto native_surface = hal.instance.create_surface(win);
            ASSERT_TRUE(native_surface);
            offered = native_surface->capabilities(hal.adapter).present_modes;
        }
        auto offers = [&](PM m) {
            return std::find(offered.begin(), offered.end(), m) != offered.end();
        };
        ASSERT_TRUE(offers(PM::Fifo));
        const bool gl = std::string_view(GetParam()) == "gl";
        if (gl) {
            EXPECT_FALSE(offers(PM::Mailbox));
            EXPECT_FALSE(offers(PM::FifoRelaxed));
        }
        const PM defaults = offers(PM::Mailbox) ? PM::Mailbox : PM::Fifo;
        struct Case {
            std::optional<std::string> value;
            PM requested;
        };
        const Case cases[] = {{std::nullopt, defaults},
                              {"immediate", PM::Immediate},
                              {"mailbox", PM::Mailbox},
                              {"vsync", PM::Fifo},
                              {"fifo_relaxed", PM::FifoRelaxed}};
        for (const Case& c : cases) {
            test_env::Variable m("ORVANE_PRESENT_MODE", c.value);
            auto s = WinitSurface::create(hal, win);
            ASSERT_TRUE(s) << s.error().display();
            const PM expected = offers(c.requested) ? c.requested : defaults;
            EXPECT_EQ(s->configuration().present_mode, expected) << c.value.value_or("-");
            if (gl) {
                EXPECT_EQ(s->configuration().present_mode, PM::Fifo);
            }
            auto f = s->acquire();
            ASSERT_TRUE(f) << f.error().debug();
            s->present(std::move(*f), hal);
        }
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
}

TEST_P(WindowTest, RawHandlesPresentAndResize) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    platform::gpu::test_support::VentanaX vx(x, 80, 60);
    ASSERT_TRUE(vx.ok());
    test_env::Variable b("ORVANE_WGPU_BACKEND", GetParam());
    auto h = Hal::new_inner().get();
    ASSERT_TRUE(h) << h.error().display();
    Hal hal = *h;
    const gpu::RawHandles raw_handles{vx.display(), vx.window()};
    auto native = hal.instance.create_surface_raw(raw_handles);
    ASSERT_TRUE(native) << native.error();
    auto s = RawSurface::from_surface(hal, *native, raw_handles, 80, 60);
    ASSERT_TRUE(s) << s.error().display();
    OverlayCompositor overlay(hal.device);
    gpu::Texture yellow = create_intermediate(hal.device, 1, 1).texture;
    const uint8_t y[4] = {255, 255, 0, 255};
    hal.queue.write_texture(yellow, 0, 0, y, 4, {1, 1, 1});
    for (auto [w, height_px] : {std::pair<uint32_t, uint32_t>{80, 60}, {100, 70}}) {
        if (w != s->width()) {
            vx.resize(int(w), int(height_px));
            s->resize(w, height_px);
        }
        auto f = s->acquire();
        ASSERT_TRUE(f) << f.error().debug();
        ASSERT_EQ(f->width, w);
        draw_frame(hal, overlay, *f, yellow);
        s->present(std::move(*f), hal);
        EXPECT_EQ(esperar_pixel(x, 5, 5, 0xff0000), 0xff0000u);
        EXPECT_EQ(esperar_pixel(x, int(w) - 5, int(height_px) - 5, 0xffffff), 0xffffffu);
        EXPECT_EQ(esperar_pixel(x, int(w) / 2, int(height_px) / 2, 0xffff00), 0xffff00u);
    }
}
