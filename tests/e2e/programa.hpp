// The program under test, started on a store with the environment the end-to-end tests
// choose, its standard error kept in a file; killed by its PID when the test is done.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Programa {
    pid_t pid = -1;
    fs::path errores;

    // `env` adds NAME=value entries; an entry "-NAME" leaves NAME out of the environment.
    Programa(const fs::path& store, const fs::path& errores_en, std::vector<std::string> env)
        : errores(errores_en) {
        std::vector<std::string> fuera;
        for (const auto& e : env)
            if (e.starts_with("-")) fuera.push_back(e.substr(1) + "=");
        auto quitada = [&](std::string_view v) {
            for (const auto& f : fuera)
                if (v.starts_with(f)) return true;
            return false;
        };
        std::vector<std::string> env_s;
        for (char** e = environ; *e; ++e) {
            std::string_view v(*e);
            if (quitada(v)) continue;
            // The test chooses these itself.
            if (v.starts_with("ORVANE_WGPU_BACKEND=") || v.starts_with("VK_ICD_FILENAMES=") ||
                v.starts_with("ORVANE_SIMULATE_DEVICE_LOSS=") ||
                v.starts_with("__EGL_VENDOR_LIBRARY_FILENAMES="))
                continue;
            env_s.emplace_back(v);
        }
        env_s.push_back("VELMORA_HOME=" + store.string());
        env_s.push_back("ASAN_OPTIONS=detect_leaks=0");
        if (!quitada("SDL_VIDEODRIVER=")) env_s.push_back("SDL_VIDEODRIVER=x11");
        for (auto& e : env)
            if (!e.starts_with("-")) env_s.push_back(e);
        std::vector<char*> envp;
        for (auto& e : env_s) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string bin = VELMORA_BIN;
        char* argv[] = {bin.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Programa() { terminar(); }

    bool vivo() {
        int st = 0;
        return pid > 0 && waitpid(pid, &st, WNOHANG) == 0;
    }
    void terminar() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
    }
    // The exit code, waiting at most `plazo`; -1 if it is still running then.
    int esperar_salida(std::chrono::seconds plazo) {
        const auto fin = Clock::now() + plazo;
        while (Clock::now() < fin) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
    // CPU time the process has used so far (user and system, all its threads), in
    // milliseconds; clock ticks are its grain. -1 when it cannot be read.
    double cpu_ms() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
        std::string linea;
        if (pid <= 0 || !std::getline(f, linea)) return -1;
        // The fields after the command's name, which ends at the last parenthesis.
        std::istringstream campos(linea.substr(linea.rfind(')') + 2));
        std::vector<std::string> v{std::istream_iterator<std::string>(campos), {}};
        if (v.size() < 13) return -1;
        const double ticks = std::stod(v[11]) + std::stod(v[12]);  // utime, stime
        return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    std::string stderr_texto() const {
        std::ifstream f(errores);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

}  // namespace e2e
