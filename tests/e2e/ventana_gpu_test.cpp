// The program's runtime and application in this process, on a real SDL window under a private
// X server: each tab of the sample community is drawn on the GPU, and what the X server shows
// is compared with the cairo reference rendering of the same frame's scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "orvane_raster/huella.hpp"
#include "orvane_ui/runtime.hpp"
#include "platform_vector/rasteriser.hpp"
#include "support/xvfb.hpp"
#include "velmora_app/app.hpp"
#include "velmora_muestra/muestra.hpp"

namespace {

using App = velmora_app_orvane::app::VelmoraApp;
namespace vec = platform::vector;

using platform::gpu::test_support::salida;

// Window rectangle in screen pixels, as xdotool reports it; every field starts at zero.
struct Geometria {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the window is on the screen, from xdotool.
std::optional<Geometria> geometria(const std::string& nombre) {
    // The name is matched only at the end of the title ('$'), and --shell makes xdotool print
    // KEY=value lines that the lookups below search.
    const std::string s =
        salida("xdotool search --name '" + nombre + "$' getwindowgeometry --shell 2>/dev/null");
    Geometria g;
    // Finds "KEY=" in the output and parses the number after it with atoi. A missing key gives -1,
    // which the check below rejects. For "X=40\nY=12\nWIDTH=800\n…", valor("X") is 40.
    auto valor = [&](const char* k) {
        const auto p = s.find(std::string(k) + "=");
        return p == std::string::npos ? -1 : std::atoi(s.c_str() + p + std::strlen(k) + 1);
    };
    g.x = valor("X");
    g.y = valor("Y");
    g.w = valor("WIDTH");
    g.h = valor("HEIGHT");
    // A negative position or an empty size means no usable window yet, so the caller keeps
    // polling.
    if (g.x < 0 || g.y < 0 || g.w <= 0 || g.h <= 0) return std::nullopt;
    return g;
}

TEST(VentanaGpu, CadaPestanaSeVeComoLaReferencia) {
    // A missing tool skips the test instead of failing it.
    if (salida("command -v Xvfb").empty() || salida("command -v xdotool").empty())
        GTEST_SKIP() << "Xvfb o xdotool no instalados";
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora-gpu-" + std::to_string(rd()) + std::to_string(rd()));
    ASSERT_TRUE(velmora_muestra::escribir_muestra(dir));
    // The runtime finds the sample community through VELMORA_HOME. Any ORVANE_WGPU_BACKEND
    // inherited from the environment is cleared before the runtime starts.
    setenv("VELMORA_HOME", dir.c_str(), 1);
    unsetenv("ORVANE_WGPU_BACKEND");
    auto loop = platform::window::EventLoop::create_sdl();
    ASSERT_TRUE(loop) << loop.error();
    {
        // The runtime lives only inside this block, so it is destroyed before the sample directory
        // is removed at the end.
        orvane_ui::Runtime<App> rt(*loop);
        // Pumps the loop until the frame's scene has stayed the same for a while.
        auto asentar = [&](std::chrono::milliseconds quieto) {
            // `ultima` starts empty, so the first hash always counts as a change and restarts the
            // quiet period. Iterations before the state and its render cache exist are skipped.
            // The lambda returns true once the hash has not changed for longer than `quieto`, and
            // false when PLAZO runs out.
            std::optional<std::uint64_t> ultima;
            auto desde = std::chrono::steady_clock::now();
            const auto fin = desde + platform::gpu::test_support::PLAZO;
            while (std::chrono::steady_clock::now() < fin) {
                loop->pump(rt);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (!rt.state() || !rt.state()->render_cache) continue;
                const auto h = orvane_raster::huella::huella_escena(rt.state()->scene);
                if (h != ultima) {
                    ultima = h;
                    desde = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - desde > quieto) {
                    return true;
                }
            }
            return false;
        };
        const auto carga_fin =
            std::chrono::steady_clock::now() + platform::gpu::test_support::PLAZO;
        // Loading has finished once a model exists and its status line no longer shows the opening
        // message. Timing out here is caught by the assertion that follows.
        while (std::chrono::steady_clock::now() < carga_fin &&
               !(rt.state() && rt.state()->model &&
                 rt.state()->model->estado != "abriendo el vastry…")) {
            loop->pump(rt);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(rt.state() && rt.state()->model) << "la muestra no cargó";
        std::optional<Geometria> g;
        const auto ventana_fin =
            std::chrono::steady_clock::now() + platform::gpu::test_support::PLAZO;
        // The loop is pumped while polling, so the window gets mapped and can be found.
        while (!g && std::chrono::steady_clock::now() < ventana_fin) {
            loop->pump(rt);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            g = geometria("la asamblea del vastry");
        }
        ASSERT_TRUE(g) << "la ventana no está en la pantalla";
        // Messages can only be injected from the test through a Proxy handle's channel.
        const auto* proxy = std::get_if<orvane_ui::Handle<App::Msg>::Proxy>(&rt.handle().kind);
        ASSERT_TRUE(proxy);
        // Tabs 0 to 4. Each one is selected by a message, and the frame must settle for 600 ms
        // before it is captured.
        for (std::uint8_t pestana = 0; pestana < 5; ++pestana) {
            proxy->channel->send(
                orvane_ui::UserEvent<App::Msg>{orvane_ui::user_events::Msg<App::Msg>{
                    App::Msg{velmora_app_orvane::msg::Pestana{pestana}}}});
            ASSERT_TRUE(asentar(std::chrono::milliseconds(600))) << "pestaña " << int(pestana);
            const int w = g->w, h = g->h;
            // The X server shows the last presented image once two looks agree.
            auto pantalla = x.capture(g->x, g->y, w, h);
            const auto quieta_fin =
                std::chrono::steady_clock::now() + platform::gpu::test_support::PLAZO;
            while (std::chrono::steady_clock::now() < quieta_fin) {
                for (int k = 0; k < 10; ++k) {
                    loop->pump(rt);
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                auto otra = x.capture(g->x, g->y, w, h);
                if (otra == pantalla) break;
                pantalla = std::move(otra);
            }
            // The reference is rendered at the captured size, so the capture must hold exactly w*h
            // pixels.
            ASSERT_EQ(pantalla.size(), std::size_t(w) * h);
            // The window shows a drawn interface, not one colour.
            std::vector<std::uint32_t> colores(pantalla);
            std::sort(colores.begin(), colores.end());
            EXPECT_GT(std::unique(colores.begin(), colores.end()) - colores.begin(), 50)
                << "pestaña " << int(pestana);
            // RGBA bytes with a stride of w*4, cleared to opaque black before the scene is drawn.
            std::vector<std::uint8_t> ref(std::size_t(w) * h * 4);
            vec::Rasteriser cairo;
            ASSERT_TRUE(cairo
                            .render(rt.state()->scene,
                                    {ref.data(), std::uint32_t(w), std::uint32_t(h),
                                     std::size_t(w) * 4, vec::PixelOrder::Rgba},
                                    vec::Color{0, 0, 0, 1})
                            .has_value());
            // Away from edges within 2 of 255 a channel; at edges (where the reference changes
            // by more than 8 towards a neighbour) within 1/16.
            auto canal_ref = [&](int px, int py, int c) {
                return int(ref[(std::size_t(py) * w + px) * 4 + c]);
            };
            auto canal_pantalla = [&](int px, int py, int c) {
                // The screen pixel holds red, green and blue in its low 24 bits. Shifting by 16-8c
                // gives c=0 red, c=1 green and c=2 blue, the same order as the reference's RGBA
                // bytes.
                return int((pantalla[std::size_t(py) * w + px] >> (16 - 8 * c)) & 0xff);
            };
            int peor_dentro = 0, peor_borde = 0, distintos = 0;
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px) {
                    // A pixel is on an edge if any neighbour inside the frame differs from it by
                    // more than 8 in any reference channel. For example, red 100 next to red 110
                    // makes an edge.
                    bool borde = false;
                    for (int dy = -1; dy <= 1 && !borde; ++dy)
                        for (int dx = -1; dx <= 1 && !borde; ++dx) {
                            const int nx = px + dx, ny = py + dy;
                            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                            for (int c = 0; c < 3; ++c)
                                if (std::abs(canal_ref(nx, ny, c) - canal_ref(px, py, c)) > 8)
                                    borde = true;
                        }
                    // `distintos` counts differing channels, not pixels. The worst difference is
                    // kept separately for edge and interior pixels.
                    for (int c = 0; c < 3; ++c) {
                        const int d = std::abs(canal_ref(px, py, c) - canal_pantalla(px, py, c));
                        if (d > 0) ++distintos;
                        (borde ? peor_borde : peor_dentro) =
                            std::max(borde ? peor_borde : peor_dentro, d);
                    }
                }
            EXPECT_LE(peor_dentro, 2) << "pestaña " << int(pestana);
            EXPECT_LE(peor_borde, 16) << "pestaña " << int(pestana);
            std::printf("pestaña %d: %d canales distintos, peor %d dentro, %d en bordes\n",
                        int(pestana), distintos, peor_dentro, peor_borde);
        }
    }
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
