// The program on each GPU back end under a private X server: OpenGL shows the sample
// community as Vulkan does, rebuilds its stack after a lost device, a process without a Vulkan
// driver falls back to OpenGL, and one without either ends with the GPU layer's error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disposicion.hpp"
#include "programa.hpp"
#include "support/xvfb.hpp"
#include "velmora_muestra/muestra.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A directory of its own for the sample store and the program's standard error.
struct Carpeta {
    fs::path dir;
    Carpeta() {
        std::random_device rd;
        dir = fs::temp_directory_path() /
              ("velmora-e2e-gpu-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir);
    }
    ~Carpeta() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

using e2e::Programa;

using platform::gpu::test_support::salida;

using e2e::H;
using e2e::W;

// Share of pixels whose channels differ by more than a few steps.
double distintos(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s : {0, 8, 16})
            if (std::abs(int((a[i] >> s) & 0xff) - int((b[i] >> s) & 0xff)) > 6) {
                ++n;
                break;
            }
    return double(n) / double(a.size());
}

constexpr double TOLERANCIA = 0.002;

// What the window shows once the sample is loaded: without a reference, the picture once ana's
// meeting tab is there and holds still; with one, the first picture that matches it, else the
// last; with one and `otra`, the first picture that differs from it and holds still.
std::vector<uint32_t> cuadro(const platform::gpu::test_support::Xvfb& x, Programa& p,
                             const fs::path& store,
                             const std::vector<uint32_t>* referencia = nullptr, bool otra = false) {
    const auto fin = Clock::now() + platform::gpu::test_support::PLAZO;
    std::string ventana;
    while (ventana.empty() && Clock::now() < fin && p.vivo()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ventana = salida("xdotool search --name 'la asamblea del vastry$' 2>/dev/null");
    }
    if (ventana.empty()) return {};
    // Where the window is on the screen (no window manager places it).
    int wx = 0, wy = 0;
    std::istringstream geo(
        salida("xdotool getwindowgeometry --shell " + ventana.substr(0, ventana.find('\n'))));
    for (std::string l; std::getline(geo, l);) {
        if (l.starts_with("X=")) wx = std::atoi(l.c_str() + 2);
        if (l.starts_with("Y=")) wy = std::atoi(l.c_str() + 2);
    }
    auto captura = [&] { return x.capture(wx, wy, W, H); };
    if (!referencia && !e2e::esperar_muestra(store, captura, [&] { return p.vivo(); })) return {};
    std::vector<uint32_t> antes;
    const auto hasta = Clock::now() + platform::gpu::test_support::PLAZO;
    while (Clock::now() < hasta && p.vivo()) {
        auto ahora = captura();
        if (referencia && !otra) {
            if (distintos(*referencia, ahora) < TOLERANCIA) return ahora;
        } else if (ahora == antes && (!otra || distintos(*referencia, ahora) >= TOLERANCIA)) {
            return ahora;
        }
        antes = std::move(ahora);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return antes;
}

// Waits until the program's standard error holds `texto`.
bool esperar_en_errores(const Programa& p, const std::string& texto) {
    const auto fin = Clock::now() + platform::gpu::test_support::PLAZO;
    while (p.stderr_texto().find(texto) == std::string::npos) {
        if (Clock::now() >= fin) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// How the process spent its CPU once it was left alone: the least it used in any `ventana` of
// wall time, measured every 100 ms.
struct Reposo {
    bool quieto = false;    // some window used no more than the bound
    double minimo_ms = -1;  // the least CPU of a whole window, -1 if none was measured
    std::chrono::milliseconds espera{0};  // from the start until the quiet window ended
};

// Waits until the process has used at most `tope_ms` of CPU within the last `ventana`, for at
// most PLAZO. A process at rest gets there one window after its last work, however long a
// loaded machine took to let that work finish; one that spins, even on a machine that gives
// it a third of a core, spends several times the bound in every window and never does.
Reposo esperar_reposo(const Programa& p, std::chrono::milliseconds ventana, double tope_ms) {
    struct Muestra {
        Clock::time_point t;
        double cpu;
    };
    std::vector<Muestra> muestras;
    Reposo r;
    const auto inicio = Clock::now(), fin = inicio + platform::gpu::test_support::PLAZO;
    while (Clock::now() < fin) {
        const double cpu = p.cpu_ms();
        if (cpu < 0) return r;
        const auto ahora = Clock::now();
        muestras.push_back({ahora, cpu});
        // The latest sample at least a whole window old starts the window that ends now.
        auto desde = muestras.rend();
        for (auto m = muestras.rbegin(); m != muestras.rend(); ++m)
            if (ahora - m->t >= ventana) {
                desde = m;
                break;
            }
        if (desde != muestras.rend()) {
            const double usado = cpu - desde->cpu;
            if (r.minimo_ms < 0 || usado < r.minimo_ms) r.minimo_ms = usado;
            if (usado <= tope_ms) {
                r.quieto = true;
                r.espera = std::chrono::duration_cast<std::chrono::milliseconds>(ahora - inicio);
                return r;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return r;
}

class E2eGpu : public testing::Test {
  protected:
    void SetUp() override {
        if (salida("command -v Xvfb").empty() || salida("command -v xdotool").empty())
            GTEST_SKIP() << "Xvfb o xdotool no instalados";
        ASSERT_TRUE(velmora_muestra::escribir_muestra(carpeta.dir / "store"));
    }
    Carpeta carpeta;
};

TEST_F(E2eGpu, OpenGlShowsWhatVulkanShowsAndIsTheFallback) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    const auto store = carpeta.dir / "store";
    std::vector<uint32_t> vulkan;
    {
        Programa p(store, carpeta.dir / "vk.txt", {"ORVANE_WGPU_BACKEND=vulkan"});
        vulkan = cuadro(x, p, store);
        ASSERT_FALSE(vulkan.empty()) << p.stderr_texto();
    }
    {
        Programa p(store, carpeta.dir / "gl.txt", {"ORVANE_WGPU_BACKEND=gl"});
        auto gl = cuadro(x, p, store, &vulkan);
        ASSERT_FALSE(gl.empty()) << p.stderr_texto();
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
    }
    {
        // Every second acquire reports a lost device: the runtime rebuilds the whole stack on
        // OpenGL and goes on showing the same picture.
        Programa p(store, carpeta.dir / "perdida.txt",
                   {"ORVANE_WGPU_BACKEND=gl", "ORVANE_SIMULATE_DEVICE_LOSS=2"});
        auto gl = cuadro(x, p, store, &vulkan);
        ASSERT_FALSE(gl.empty()) << p.stderr_texto();
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
        // The loss comes at the second acquire; a sample loaded before the first frame draws in
        // one, so another tab and back give the frames that reach it.
        salida("xdotool key 1 key 3 2>/dev/null");
        EXPECT_TRUE(esperar_en_errores(p, "orvane-ui: stack GPU reconstruido tras DeviceLost"))
            << p.stderr_texto();
        gl = cuadro(x, p, store, &vulkan);
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
    }
    {
        // No Vulkan driver for the process and no override: the full set finds OpenGL.
        Programa p(store, carpeta.dir / "sin-vk.txt", {"VK_ICD_FILENAMES=/nonexistent.json"});
        auto gl = cuadro(x, p, store, &vulkan);
        ASSERT_FALSE(gl.empty()) << p.stderr_texto();
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
    }
}

TEST_F(E2eGpu, WithoutVulkanALostDeviceIsRebuiltOnOpenGlOnceAndTheProcessRests) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    const auto store = carpeta.dir / "store";
    // No Vulkan driver and no override: the first bring-up and every rebuild find OpenGL in
    // the full set.
    Programa p(store, carpeta.dir / "perdida-sin-vk.txt",
               {"VK_ICD_FILENAMES=/nonexistent.json", "ORVANE_SIMULATE_DEVICE_LOSS=2"});
    const auto antes = cuadro(x, p, store);
    ASSERT_FALSE(antes.empty()) << p.stderr_texto();
    // The loss comes at the second acquire, the first frame of another tab: the window can
    // show that tab only once the stack has been rebuilt. Until then it keeps showing the
    // picture from before, so the tab is awaited before going back.
    salida("xdotool key 1 2>/dev/null");
    ASSERT_TRUE(esperar_en_errores(p, "orvane-ui: stack GPU reconstruido tras DeviceLost"))
        << p.stderr_texto();
    const auto pestana = cuadro(x, p, store, &antes, true);
    ASSERT_GE(distintos(antes, pestana), TOLERANCIA) << "la otra pestaña no se dibujó";
    salida("xdotool key 3 2>/dev/null");
    const auto despues = cuadro(x, p, store, &antes);
    EXPECT_LT(distintos(antes, despues), TOLERANCIA);

    // Left alone, the process comes to rest: nothing retries or redraws behind the window.
    // At rest it uses nothing; a retry loop spins a whole core. The bound, a twentieth of a
    // core over 3 s, tells the two apart on a loaded machine that gives the loop a third of one.
    const auto r = esperar_reposo(p, std::chrono::seconds(3), 150.0);
    EXPECT_TRUE(r.quieto) << "el proceso no reposa: en 3 s gastó al menos " << r.minimo_ms
                          << " ms de CPU";
    std::printf("reposo: %.0f ms de CPU en 3 s, alcanzado a los %lld ms\n", r.minimo_ms,
                static_cast<long long>(r.espera.count()));

    // No failure is reported, let alone over and over.
    const std::string errores = p.stderr_texto();
    EXPECT_EQ(errores.find("falló"), std::string::npos) << errores;
    EXPECT_EQ(errores.find("no reinicializó"), std::string::npos) << errores;
    EXPECT_TRUE(p.vivo());
}

TEST_F(E2eGpu, ARunLeavesNothingInTheUsersCache) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    const auto store = carpeta.dir / "store";
    const auto cache = carpeta.dir / "cache", home = carpeta.dir / "home";
    fs::create_directories(cache);
    fs::create_directories(home);
    {
        // Vulkan, whose driver could keep compiled pipelines between runs, and an orderly end.
        Programa p(store, carpeta.dir / "cache.txt",
                   {"ORVANE_WGPU_BACKEND=vulkan", "XDG_CACHE_HOME=" + cache.string(),
                    "HOME=" + home.string()});
        ASSERT_FALSE(cuadro(x, p, store).empty()) << p.stderr_texto();
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.esperar_salida(platform::gpu::test_support::PLAZO), 0) << p.stderr_texto();
    }
    // The program keeps nothing there; Mesa's drivers keep their own shader cache, which is
    // theirs to keep (MESA_SHADER_CACHE_DISABLE turns it off).
    for (const auto& e : fs::directory_iterator(cache))
        if (e.path().filename() != "mesa_shader_cache") ADD_FAILURE() << e.path();
    for (const auto& e : fs::directory_iterator(home)) ADD_FAILURE() << e.path();
}

TEST_F(E2eGpu, WithoutADisplayTheEventLoopIsRefusedWithExitCode3) {
    // No X server named, and SDL left to pick its driver: it would fall back to one that shows
    // nothing.
    Programa p(carpeta.dir / "store", carpeta.dir / "sin-display.txt",
               {"-DISPLAY", "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER"});
    EXPECT_EQ(p.esperar_salida(platform::gpu::test_support::PLAZO), 3);
    const std::string errores = p.stderr_texto();
    EXPECT_NE(errores.find("orvane-ui · no pude crear el event loop ("), std::string::npos)
        << errores;
    EXPECT_NE(errores.find("): no hay compositor/display accesible. Salgo sin panichear.\n"),
              std::string::npos)
        << errores;
    EXPECT_EQ(errores.find("surface"), std::string::npos) << errores;
}

// The cairo reference serves the tests and benchmarks that compare against it; the program
// draws on the GPU alone and does not load cairo.
TEST(Enlace, TheProgramLoadsNoCairo) {
    const std::string bibliotecas = salida("ldd '" VELMORA_BIN "' 2>&1");
    ASSERT_NE(bibliotecas.find("libSDL2"), std::string::npos) << bibliotecas;
    EXPECT_EQ(bibliotecas.find("cairo"), std::string::npos) << bibliotecas;
    EXPECT_EQ(bibliotecas.find("pixman"), std::string::npos) << bibliotecas;
}

TEST_F(E2eGpu, WithoutVulkanAndOpenGlTheProgramEndsWithTheGpuError) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    Programa p(
        carpeta.dir / "store", carpeta.dir / "nada.txt",
        {"VK_ICD_FILENAMES=/nonexistent.json", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    EXPECT_EQ(p.esperar_salida(platform::gpu::test_support::PLAZO), 3);
    EXPECT_NE(p.stderr_texto().find("hal: no GPU adapter available"), std::string::npos)
        << p.stderr_texto();
}

}  // namespace
