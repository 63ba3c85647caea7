// The SDL2 back end. SDL is initialised once per process and never shut down while a waker may
// still post: task threads can outlive the loop.
#include <SDL2/SDL.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <string_view>

#include "platform_window/window.hpp"

namespace platform::window {

using platform::record::Err;

namespace {

std::atomic<bool> LOOP_TOMADO{false};

class SdlWin : public Window {
  public:
    explicit SdlWin(SDL_Window* w) : w_(w), gpu_(w) {}
    ~SdlWin() override { SDL_DestroyWindow(w_); }
    PhysicalSize physical_size() const override { return gpu_.physical_size(); }
    bool minimized() const override { return gpu_.minimized(); }
    SDL_Window* sdl_window() const override { return w_; }
    WindowId id() const override { return SDL_GetWindowID(w_); }
    void set_visible(bool v) override { v ? SDL_ShowWindow(w_) : SDL_HideWindow(w_); }
    void set_minimized(bool m) override { m ? SDL_MinimizeWindow(w_) : SDL_RestoreWindow(w_); }
    void set_fullscreen(bool f) override {
        SDL_SetWindowFullscreen(w_, f ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void raise() override { SDL_RaiseWindow(w_); }

  private:
    SDL_Window* w_;
    platform::gpu::SdlWindow gpu_;
};

class SdlWaker : public Waker {
  public:
    explicit SdlWaker(Uint32 type) : type_(type) {}
    void wake() override {
        SDL_Event e{};
        e.type = type_;
        SDL_PushEvent(&e);  // thread-safe; a full queue drops the wake, the next one follows
    }

  private:
    Uint32 type_;
};

LogicalKey logical_key(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return {true, "Enter"};
        case SDLK_ESCAPE:
            return {true, "Escape"};
        case SDLK_BACKSPACE:
            return {true, "Backspace"};
        case SDLK_TAB:
            return {true, "Tab"};
        case SDLK_SPACE:
            return {true, "Space"};
        case SDLK_DELETE:
            return {true, "Delete"};
        case SDLK_INSERT:
            return {true, "Insert"};
        case SDLK_HOME:
            return {true, "Home"};
        case SDLK_END:
            return {true, "End"};
        case SDLK_PAGEUP:
            return {true, "PageUp"};
        case SDLK_PAGEDOWN:
            return {true, "PageDown"};
        case SDLK_UP:
            return {true, "ArrowUp"};
        case SDLK_DOWN:
            return {true, "ArrowDown"};
        case SDLK_LEFT:
            return {true, "ArrowLeft"};
        case SDLK_RIGHT:
            return {true, "ArrowRight"};
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return {true, "Shift"};
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return {true, "Control"};
        case SDLK_LALT:
        case SDLK_RALT:
            return {true, "Alt"};
        case SDLK_LGUI:
        case SDLK_RGUI:
            return {true, "Meta"};
        case SDLK_CAPSLOCK:
            return {true, "CapsLock"};
        default:
            break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12) {
        static constexpr const char* F[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
        return {true, F[k - SDLK_F1]};
    }
    if (k >= 32 && k < 127) return {false, std::string(1, char(k))};
    const char* name = SDL_GetKeyName(k);
    if (name && *name && !(k & SDLK_SCANCODE_MASK)) {
        // Non-ASCII characters: SDL names them by their UTF-8 text.
        std::string_view n(name);
        if ((unsigned char)n[0] >= 0x80) return {false, std::string(n)};
    }
    return {true, "Unidentified"};
}

Modifiers modifiers_of(Uint16 m) {
    return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

// Pointer positions come in window coordinates; the toolkit works in physical pixels.
std::pair<double, double> escala(Uint32 id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (!w) return {1.0, 1.0};
    int lw = 0, lh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(w, &lw, &lh);
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    if (lw <= 0 || lh <= 0 || pw <= 0 || ph <= 0) return {1.0, 1.0};
    return {double(pw) / lw, double(ph) / lh};
}

class SdlBackend : public Backend {
  public:
    explicit SdlBackend(Uint32 wake_type)
        : wake_type_(wake_type), waker_(std::make_shared<SdlWaker>(wake_type)) {}

    platform::record::Result<std::shared_ptr<Window>, std::string> create_window(
        const WindowAttributes& a) override {
        // No graphics-API flag: the GPU layer attaches Vulkan or OpenGL to the bare X11 window
        // once it has chosen its back end.
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        flags |= a.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        SDL_Window* w =
            SDL_CreateWindow(a.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             int(a.width), int(a.height), flags);
        if (!w) return Err(std::string(SDL_GetError()));
        return std::shared_ptr<Window>(std::make_shared<SdlWin>(w));
    }

    std::optional<RawEvent> next_event(bool block, std::optional<Instant> deadline) override {
        for (;;) {
            SDL_Event e;
            int got = 0;
            if (!block) {
                got = SDL_PollEvent(&e);
            } else if (!deadline) {
                got = SDL_WaitEvent(&e);
            } else {
                const auto resto = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                got = resto.count() <= 0 ? SDL_PollEvent(&e)
                                         : SDL_WaitEventTimeout(&e, int(resto.count()));
            }
            if (!got) return std::nullopt;
            if (auto r = traducir(e)) return r;
            // An event the toolkit does not use: look for the next one, without waiting when
            // the wait already had its event.
            if (block && deadline && std::chrono::steady_clock::now() >= *deadline)
                return std::nullopt;
        }
    }

    std::shared_ptr<Waker> waker() override { return waker_; }

  private:
    std::optional<RawEvent> traducir(const SDL_Event& e) {
        if (e.type == wake_type_) return RawWake{};
        switch (e.type) {
            case SDL_WINDOWEVENT: {
                const Uint32 id = e.window.windowID;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        return RawWindowEvent{id, ev::CloseRequested{}};
                    case SDL_WINDOWEVENT_SIZE_CHANGED: {
                        int pw = 0, ph = 0;
                        if (SDL_Window* w = SDL_GetWindowFromID(id))
                            SDL_GetWindowSizeInPixels(w, &pw, &ph);
                        return RawWindowEvent{id, ev::Resized{Uint32(pw), Uint32(ph)}};
                    }
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        return RawWindowEvent{id, ev::RedrawRequested{}};
                    case SDL_WINDOWEVENT_LEAVE:
                        return RawWindowEvent{id, ev::CursorLeft{}};
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        return RawWindowEvent{id, ev::Focused{true}};
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        return RawWindowEvent{id, ev::Focused{false}};
                    default:
                        return std::nullopt;
                }
            }
            case SDL_MOUSEMOTION: {
                auto [sx, sy] = escala(e.motion.windowID);
                return RawWindowEvent{e.motion.windowID,
                                      ev::CursorMoved{e.motion.x * sx, e.motion.y * sy}};
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;  // sent as touch
                MouseButton b = e.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                                : e.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                                : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                       : MouseButton::Other;
                return RawWindowEvent{
                    e.button.windowID,
                    ev::MouseInput{e.type == SDL_MOUSEBUTTONDOWN ? ElementState::Pressed
                                                                 : ElementState::Released,
                                   b}};
            }
            case SDL_MOUSEWHEEL: {
                double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
                return RawWindowEvent{e.wheel.windowID, ev::MouseWheel{dx, dy, false}};
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                ev::KeyboardInput k;
                k.key = logical_key(e.key.keysym.sym);
                k.state = e.type == SDL_KEYDOWN ? ElementState::Pressed : ElementState::Released;
                k.repeat = e.key.repeat != 0;
                k.modifiers = modifiers_of(e.key.keysym.mod);
                if (k.state == ElementState::Pressed) {
                    if (!k.key.named) {
                        std::string t = k.key.value;
                        if (t.size() == 1 && (e.key.keysym.mod & (KMOD_SHIFT | KMOD_CAPS)))
                            t[0] = char(std::toupper((unsigned char)t[0]));
                        if (!(e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI))) k.text = t;
                    } else if (k.key.value == "Enter") {
                        k.text.emplace(1, '\r');
                    } else if (k.key.value == "Space") {
                        k.text.emplace(1, ' ');
                    }
                }
                return RawWindowEvent{e.key.windowID, std::move(k)};
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
                int pw = 0, ph = 0;
                if (w) SDL_GetWindowSizeInPixels(w, &pw, &ph);
                TouchPhase p = e.type == SDL_FINGERDOWN ? TouchPhase::Started
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
                return RawWindowEvent{e.tfinger.windowID,
                                      ev::Touch{std::uint64_t(e.tfinger.fingerId), p,
                                                e.tfinger.x * pw, e.tfinger.y * ph}};
            }
            case SDL_DROPFILE: {
                std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                return RawWindowEvent{e.drop.windowID, ev::DroppedFile{std::move(path)}};
            }
            case SDL_APP_WILLENTERBACKGROUND:
                return RawSuspend{};
            case SDL_APP_DIDENTERFOREGROUND:
                return RawResume{};
            default:
                return std::nullopt;
        }
    }

    Uint32 wake_type_;
    std::shared_ptr<Waker> waker_;
};

}  // namespace

platform::record::Result<EventLoop, std::string> EventLoop::create_sdl() {
    if (LOOP_TOMADO.exchange(true))
        return Err(std::string("el proceso ya tiene un event loop; no se puede crear otro"));
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        LOOP_TOMADO = false;
        return Err(std::string(SDL_GetError()));
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    const Uint32 tipo = SDL_RegisterEvents(1);
    if (tipo == Uint32(-1)) return Err(std::string("SDL_RegisterEvents: sin tipos libres"));
    return EventLoop(std::make_unique<SdlBackend>(tipo));
}

}  // namespace platform::window
