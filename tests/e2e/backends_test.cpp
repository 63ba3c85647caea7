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

using platform::gpu::prueba::salida;

const int W = 1040, H = 680;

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

// What the window shows once the sample is loaded. Without a reference: the first picture
// ("abriendo el vastry…") gives way to another that holds still for half a second, or the first
// holds still for four seconds. With one: the first picture that matches it, else the last.
std::vector<uint32_t> cuadro(const platform::gpu::prueba::Xvfb& x, Programa& p,
                             const std::vector<uint32_t>* referencia = nullptr) {
    std::vector<uint32_t> primero, antes;
    int quietos = 0;
    const auto fin = Clock::now() + std::chrono::seconds(120);
    std::string ventana;
    while (Clock::now() < fin && p.vivo()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (ventana.empty()) {
            ventana = salida("xdotool search --name 'la asamblea del vastry$' 2>/dev/null");
            continue;
        }
        // Where the window is on the screen (no window manager places it).
        int wx = 0, wy = 0;
        std::istringstream geo(
            salida("xdotool getwindowgeometry --shell " + ventana.substr(0, ventana.find('\n'))));
        for (std::string l; std::getline(geo, l);) {
            if (l.starts_with("X=")) wx = std::atoi(l.c_str() + 2);
            if (l.starts_with("Y=")) wy = std::atoi(l.c_str() + 2);
        }
        auto ahora = x.capture(wx, wy, W, H);
        bool variado = false;
        for (uint32_t v : ahora) variado = variado || v != ahora.front();
        if (!variado) continue;
        if (referencia) {
            if (distintos(*referencia, ahora) < TOLERANCIA) return ahora;
            antes = std::move(ahora);
            continue;
        }
        if (primero.empty()) primero = ahora;
        quietos = ahora == antes ? quietos + 1 : 0;
        if (quietos > 0 && (ahora != primero || quietos >= 8)) return ahora;
        antes = std::move(ahora);
    }
    return antes;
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
    platform::gpu::prueba::Xvfb x;
    ASSERT_TRUE(x.ok());
    const auto store = carpeta.dir / "store";
    std::vector<uint32_t> vulkan;
    {
        Programa p(store, carpeta.dir / "vk.txt", {"ORVANE_WGPU_BACKEND=vulkan"});
        vulkan = cuadro(x, p);
        ASSERT_FALSE(vulkan.empty()) << p.stderr_texto();
    }
    {
        Programa p(store, carpeta.dir / "gl.txt", {"ORVANE_WGPU_BACKEND=gl"});
        auto gl = cuadro(x, p, &vulkan);
        ASSERT_FALSE(gl.empty()) << p.stderr_texto();
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
    }
    {
        // Every second acquire reports a lost device: the runtime rebuilds the whole stack on
        // OpenGL and goes on showing the same picture.
        Programa p(store, carpeta.dir / "perdida.txt",
                   {"ORVANE_WGPU_BACKEND=gl", "ORVANE_SIMULATE_DEVICE_LOSS=2"});
        auto gl = cuadro(x, p, &vulkan);
        ASSERT_FALSE(gl.empty()) << p.stderr_texto();
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
        EXPECT_NE(p.stderr_texto().find("orvane-ui: stack GPU reconstruido tras DeviceLost"),
                  std::string::npos)
            << p.stderr_texto();
    }
    {
        // No Vulkan driver for the process and no override: the full set finds OpenGL.
        Programa p(store, carpeta.dir / "sin-vk.txt", {"VK_ICD_FILENAMES=/nonexistent.json"});
        auto gl = cuadro(x, p, &vulkan);
        ASSERT_FALSE(gl.empty()) << p.stderr_texto();
        EXPECT_LT(distintos(vulkan, gl), TOLERANCIA);
    }
}

TEST_F(E2eGpu, WithoutVulkanAndOpenGlTheProgramEndsWithTheGpuError) {
    platform::gpu::prueba::Xvfb x;
    ASSERT_TRUE(x.ok());
    Programa p(
        carpeta.dir / "store", carpeta.dir / "nada.txt",
        {"VK_ICD_FILENAMES=/nonexistent.json", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    EXPECT_EQ(p.esperar_salida(std::chrono::seconds(60)), 3);
    EXPECT_NE(p.stderr_texto().find("hal: no GPU adapter available"), std::string::npos)
        << p.stderr_texto();
}

}  // namespace
