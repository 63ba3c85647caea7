// The program opens its window on a sample community under a private X server, answers the
// tab keys and keeps running until it is told to stop, and ends cleanly when it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb.hpp"
#include "velmora_muestra/muestra.hpp"

extern char** environ;

namespace {

pid_t lanzar(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
    for (const auto& e : extra_env) env_s.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

using platform::gpu::prueba::salida;

bool vivo(pid_t pid) {
    int st = 0;
    return waitpid(pid, &st, WNOHANG) == 0;
}

void terminar(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
}

TEST(E2e, VentanaSobreLaMuestra) {
    if (salida("command -v Xvfb").empty() || salida("command -v xdotool").empty())
        GTEST_SKIP() << "Xvfb o xdotool no instalados";
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("velmora-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    ASSERT_TRUE(velmora_muestra::escribir_muestra(dir));
    // The X server picks a display it knows to be free.
    platform::gpu::prueba::Xvfb x;
    ASSERT_TRUE(x.ok());
    const std::string display = x.display();
    const pid_t app = lanzar({VELMORA_BIN}, {"DISPLAY=" + display, "VELMORA_HOME=" + dir.string(),
                                             "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(app, 0);
    std::string ventana;
    const auto fin = std::chrono::steady_clock::now() + platform::gpu::prueba::PLAZO;
    while (ventana.empty() && std::chrono::steady_clock::now() < fin && vivo(app)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ventana = salida("DISPLAY=" + display +
                         " xdotool search --name 'la asamblea del vastry$' 2>/dev/null");
    }
    EXPECT_FALSE(ventana.empty()) << "la ventana no apareció";
    if (!ventana.empty()) {
        salida("DISPLAY=" + display + " xdotool key 4 key 1 key F5 2>/dev/null");
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_TRUE(vivo(app)) << "el programa terminó tras las teclas";
        // The system's request to end (SIGTERM) closes the program with code 0, at once: nothing
        // else happens in the idle window to wake it, so a program that waited for something
        // would never end. A sanitized build's teardown on a loaded machine takes seconds.
        kill(app, SIGTERM);
        int st = 0;
        pid_t r = 0;
        const auto hasta = std::chrono::steady_clock::now() + platform::gpu::prueba::PLAZO;
        while ((r = waitpid(app, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < hasta)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(r, app) << "SIGTERM no terminó el programa";
        if (r == app) {
            EXPECT_TRUE(WIFEXITED(st));
            EXPECT_EQ(WEXITSTATUS(st), 0);
        }
    }
    terminar(app);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
