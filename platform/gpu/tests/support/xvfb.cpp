#include "xvfb.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform::gpu::test_support {

std::string salida(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

uint32_t esperar_pixel(const Xvfb& x, int px, int py, uint32_t color,
                       const std::function<void()>& entre) {
    uint32_t visto = 0xdeadbeef;
    const auto fin = std::chrono::steady_clock::now() + PLAZO;
    while (true) {
        if (entre) entre();
        const auto v = x.capture(px, py, 1, 1);
        if (!v.empty()) visto = v[0];
        if (visto == color || std::chrono::steady_clock::now() >= fin) return visto;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

Xvfb::Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        // -noreset: a server that resets when its last client leaves refuses the next program
        // that connects meanwhile, and a test often starts one right after ending another.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes the display number and a line feed once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

}  // namespace platform::gpu::test_support

namespace platform::gpu::test_support {

std::vector<uint32_t> Xvfb::capture(int x, int y, int w, int h) const {
    std::vector<uint32_t> out;
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return out;
    XImage* img = XGetImage(d, RootWindow(d, DefaultScreen(d)), x, y, unsigned(w), unsigned(h),
                            AllPlanes, ZPixmap);
    if (img) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) out.push_back(uint32_t(XGetPixel(img, i, j) & 0xffffff));
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace platform::gpu::test_support

namespace platform::gpu::test_support {

VentanaX::VentanaX(const Xvfb& x, int w, int h) {
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d) return;
    ::Window win = XCreateSimpleWindow(d, RootWindow(d, DefaultScreen(d)), 0, 0, unsigned(w),
                                       unsigned(h), 0, 0, 0);
    XMapWindow(d, win);
    XSync(d, False);
    display_ = d;
    window_ = uint64_t(win);
}

VentanaX::~VentanaX() {
    if (!display_) return;
    Display* d = static_cast<Display*>(display_);
    if (window_) XDestroyWindow(d, ::Window(window_));
    XCloseDisplay(d);
}

void VentanaX::resize(int w, int h) {
    Display* d = static_cast<Display*>(display_);
    XResizeWindow(d, ::Window(window_), unsigned(w), unsigned(h));
    XSync(d, False);
}

}  // namespace platform::gpu::test_support
