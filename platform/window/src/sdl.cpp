// The SDL2 back end. SDL is initialised once per process and never shut down while a waker may
// still post: task threads can outlive the loop.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform_window/gestures_xi.hpp"
#include "platform_window/scale.hpp"
#include "platform_window/scroll_xi.hpp"
#include "platform_window/window.hpp"

namespace platform::window {

using platform::record::Err;

namespace {

std::atomic<bool> LOOP_TAKEN{false};

// Which SDL window each X window of the program is, for the events read beside SDL. A window
// takes itself out when it goes.
using XWindows = std::unordered_map<::Window, Uint32>;

class SdlWin : public Window {
  public:
    SdlWin(SDL_Window* w, std::weak_ptr<XWindows> registry, std::optional<::Window> x)
        : w_(w), gpu_(w), registry_(std::move(registry)), x_(x) {}
    ~SdlWin() override {
        if (auto r = registry_.lock(); r && x_) r->erase(*x_);
        SDL_DestroyWindow(w_);
    }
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
    void set_cursor(CursorIcon icon) override;

  private:
    SDL_Window* w_;
    platform::gpu::SdlWindow gpu_;
    std::weak_ptr<XWindows> registry_;
    std::optional<::Window> x_;
};

// SDL has one cursor for all its windows; the shapes are made once and kept.
SDL_SystemCursor sdl_cursor(CursorIcon c) {
    switch (c) {
        case CursorIcon::Pointer:
        case CursorIcon::Grab:
            return SDL_SYSTEM_CURSOR_HAND;
        case CursorIcon::Text:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case CursorIcon::Crosshair:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case CursorIcon::Move:
        case CursorIcon::Grabbing:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case CursorIcon::NotAllowed:
            return SDL_SYSTEM_CURSOR_NO;
        case CursorIcon::Wait:
            return SDL_SYSTEM_CURSOR_WAIT;
        case CursorIcon::Progress:
            return SDL_SYSTEM_CURSOR_WAITARROW;
        case CursorIcon::ColResize:
        case CursorIcon::EwResize:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case CursorIcon::RowResize:
        case CursorIcon::NsResize:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case CursorIcon::NeswResize:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case CursorIcon::NwseResize:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

void SdlWin::set_cursor(CursorIcon icon) {
    static std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> made{};
    const SDL_SystemCursor c = sdl_cursor(icon);
    if (!made[c]) made[c] = SDL_CreateSystemCursor(c);
    if (made[c] && SDL_GetCursor() != made[c]) SDL_SetCursor(made[c]);
}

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
std::pair<double, double> scale_of(Uint32 id) {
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
        : wake_type_(wake_type), waker_(std::make_shared<SdlWaker>(wake_type)) {
        SDL_AddEventWatch(&SdlBackend::watch, this);
    }
    ~SdlBackend() override { SDL_DelEventWatch(&SdlBackend::watch, this); }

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
        const std::optional<::Window> x = listen_xi(w);
        scales_.remember(SDL_GetWindowID(w), scale_of(SDL_GetWindowID(w)).first);
        return std::shared_ptr<Window>(std::make_shared<SdlWin>(w, x_to_sdl_, x));
    }

    std::optional<RawEvent> next_event(bool block, std::optional<Instant> deadline) override {
        for (;;) {
            if (!pending_.empty()) {
                RawEvent r = std::move(pending_.front());
                pending_.pop_front();
                return r;
            }
            SDL_Event e;
            int got = 0;
            if (!block) {
                got = SDL_PollEvent(&e);
            } else if (!deadline) {
                got = SDL_WaitEvent(&e);
            } else {
                const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
                    *deadline - std::chrono::steady_clock::now());
                got = remaining.count() <= 0 ? SDL_PollEvent(&e)
                                             : SDL_WaitEventTimeout(&e, int(remaining.count()));
            }
            if (!got) {
                if (pending_.empty()) return std::nullopt;
                continue;
            }
            translate(e);
            if (!pending_.empty()) continue;
            // An event the toolkit does not use: look for the next one, without waiting when
            // the wait already had its event.
            if (block && deadline && std::chrono::steady_clock::now() >= *deadline)
                return std::nullopt;
        }
    }

    std::shared_ptr<Waker> waker() override { return waker_; }

    void set_clipboard_text(const std::string& text) override {
        (void)SDL_SetClipboardText(text.c_str());
    }

  private:
    void push(RawEvent e) { pending_.push_back(std::move(e)); }
    void push(Uint32 window, WindowEvent e) { push(RawWindowEvent{window, std::move(e)}); }

    // Read beside SDL's own input, from the X server's input extension: XI 2.4 pinches of a
    // touchpad, and the scroll valuators of precise scrolling in the pointer motion SDL already
    // takes from it. A server or library without them leaves the windows without either.
    // Answers the X window, once it is known to the registry.
    std::optional<::Window> listen_xi(SDL_Window* w) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
        Display* d = info.info.x11.display;
        if (xi_opcode_ < 0) {
            int ev = 0, err = 0;
            int op = 0;
            if (!XQueryExtension(d, "XInputExtension", &op, &ev, &err)) {
                xi_opcode_ = 0;
                return std::nullopt;
            }
            int major = 2, minor = 4;
            if (XIQueryVersion(d, &major, &minor) != Success || major < 2 ||
                (major == 2 && minor < 4)) {
                xi_opcode_ = 0;
                return std::nullopt;
            }
            xi_opcode_ = op;
            display_ = d;
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        }
        if (xi_opcode_ == 0) return std::nullopt;
        const ::Window xw = info.info.x11.window;
        // A selection replaces the client's earlier one for the same devices: SDL's own (touch,
        // motion) is kept by adding to it.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        int n = 0;
        if (XIEventMask* previous = XIGetSelectedEvents(d, xw, &n)) {
            for (int i = 0; i < n; ++i)
                if (previous[i].deviceid == XIAllMasterDevices)
                    for (int b = 0; b < previous[i].mask_len && b < int(sizeof bits); ++b)
                        bits[b] |= previous[i].mask[b];
            XFree(previous);
        }
        XISetMask(bits, XI_GesturePinchBegin);
        XISetMask(bits, XI_GesturePinchUpdate);
        XISetMask(bits, XI_GesturePinchEnd);
        // Pointer motion selected here would no longer reach SDL as core events: the valuators
        // are read only where SDL itself takes motion from the extension.
        if (XIMaskIsSet(bits, XI_Motion)) XISetMask(bits, XI_DeviceChanged);
        XIEventMask m;
        m.deviceid = XIAllMasterDevices;
        m.mask_len = sizeof bits;
        m.mask = bits;
        XISelectEvents(d, xw, &m, 1);
        (*x_to_sdl_)[xw] = SDL_GetWindowID(w);
        return xw;
    }

    // The event data of an X generic event lives only while SDL dispatches it, so it is read
    // here, as SDL queues the event.
    static int SDLCALL watch(void* self, SDL_Event* e) {
        auto* b = static_cast<SdlBackend*>(self);
        if (e->type != SDL_SYSWMEVENT || b->xi_opcode_ <= 0 || !e->syswm.msg ||
            e->syswm.msg->subsystem != SDL_SYSWM_X11)
            return 0;
        const XEvent& x = e->syswm.msg->msg.x11.event;
        if (x.type != GenericEvent || x.xcookie.extension != b->xi_opcode_ || !x.xcookie.data)
            return 0;
        switch (x.xcookie.evtype) {
            case XI_GesturePinchBegin:
            case XI_GesturePinchUpdate:
            case XI_GesturePinchEnd:
                b->pinch(*static_cast<const XIGesturePinchEvent*>(x.xcookie.data));
                break;
            case XI_Motion:
                b->motion(*static_cast<const XIDeviceEvent*>(x.xcookie.data));
                break;
            case XI_DeviceChanged:
                b->device_changed(*static_cast<const XIDeviceChangedEvent*>(x.xcookie.data));
                break;
            default:
                break;
        }
        return 0;
    }

    void pinch(const XIGesturePinchEvent& g) {
        const auto sample = gestures::sample_from_xi(g);
        const auto id = window_of_x(g.event);
        if (!sample || !id) return;
        for (auto& ev : pinches_[g.deviceid].translate(*sample)) push(*id, std::move(ev));
    }

    void motion(const XIDeviceEvent& m) {
        // Motion emulated from a touch screen carries no scrolling.
        if (m.flags & XIPointerEmulated) return;
        if (!scroll_.knows(m.sourceid)) scroll_.set_axes(m.sourceid, axes_of(m.sourceid));
        const auto values = scroll::values_from_xi(m.valuators);
        auto wheel = scroll_.motion(m.sourceid, values);
        const auto id = window_of_x(m.event);
        if (wheel && id) push(*id, *wheel);
    }

    void device_changed(const XIDeviceChangedEvent& c) {
        scroll_.set_axes(c.sourceid, scroll::axes_from_xi(c.classes, c.num_classes));
        if (c.reason == XISlaveSwitch) scroll_.set_active(c.sourceid);
    }

    std::vector<scroll::Axis> axes_of(int device) const {
        if (!display_) return {};
        int n = 0;
        XIDeviceInfo* info = XIQueryDevice(display_, device, &n);
        if (!info) return {};
        auto axes = n > 0 ? scroll::axes_from_xi(info[0].classes, info[0].num_classes)
                          : std::vector<scroll::Axis>{};
        XIFreeDeviceInfo(info);
        return axes;
    }

    // The SDL window of an X window of the program; none for one that is gone.
    std::optional<Uint32> window_of_x(::Window xw) const {
        const auto it = x_to_sdl_->find(xw);
        if (it == x_to_sdl_->end()) return std::nullopt;
        return it->second;
    }

    void resized(Uint32 id) {
        int pw = 0, ph = 0;
        if (SDL_Window* w = SDL_GetWindowFromID(id)) SDL_GetWindowSizeInPixels(w, &pw, &ph);
        push(id, ev::Resized{Uint32(pw), Uint32(ph)});
    }

    // Announces a new scale factor of the window, if it has one.
    bool scale_changed(Uint32 id) {
        auto change = scales_.observe(id, scale_of(id).first);
        if (change) push(id, *change);
        return change.has_value();
    }

    void update_modifiers(Uint16 mod, Uint32 window) {
        const Modifiers m = modifiers_of(mod);
        if (m == mods_) return;
        mods_ = m;
        push(window, ev::ModifiersChanged{m});
    }

    void key_event(const SDL_KeyboardEvent& k) {
        update_modifiers(k.keysym.mod, k.windowID);
        ev::KeyboardInput in;
        in.state = k.type == SDL_KEYDOWN ? ElementState::Pressed : ElementState::Released;
        in.repeat = k.repeat != 0;
        in.modifiers = modifiers_of(k.keysym.mod);
        in.key = logical_key(k.keysym.sym);
        if (in.state == ElementState::Pressed) {
            // What the key types comes as SDL's text event, queued right behind the key.
            SDL_Event t;
            if (SDL_PeepEvents(&t, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                t.type == SDL_TEXTINPUT && t.text.windowID == k.windowID) {
                SDL_PeepEvents(&t, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                in.text = std::string(t.text.text);
                // A character key is the character the layout gives with shift and AltGr.
                if (!in.key.named) in.key.value = *in.text;
            } else if (in.key.named && in.key.value == "Enter") {
                in.text.emplace(1, '\r');
            }
            // The release names the key as its press did, whatever the modifiers are then.
            keys_[k.keysym.scancode] = in.key;
        } else if (auto it = keys_.find(k.keysym.scancode); it != keys_.end()) {
            in.key = it->second;
            keys_.erase(it);
        }
        push(k.windowID, std::move(in));
    }

    void translate(const SDL_Event& e) {
        if (e.type == wake_type_) return push(RawWake{});
        switch (e.type) {
            case SDL_QUIT:
                return push(RawQuit{});
            case SDL_WINDOWEVENT: {
                const Uint32 id = e.window.windowID;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        return push(id, ev::CloseRequested{});
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        scale_changed(id);
                        return resized(id);
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        // Another monitor may have another density, and with it another
                        // physical size for the same window.
                        if (scale_changed(id)) resized(id);
                        return;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        return push(id, ev::RedrawRequested{});
                    case SDL_WINDOWEVENT_ENTER:
                        scroll_.forget_positions();
                        return;
                    case SDL_WINDOWEVENT_LEAVE:
                        return push(id, ev::CursorLeft{});
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        return push(id, ev::Focused{true});
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        return push(id, ev::Focused{false});
                    default:
                        return;
                }
            }
            case SDL_MOUSEMOTION: {
                auto [sx, sy] = scale_of(e.motion.windowID);
                return push(e.motion.windowID, ev::CursorMoved{e.motion.x * sx, e.motion.y * sy});
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) return;  // sent as touch
                MouseButton b = e.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                                : e.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                                : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                       : MouseButton::Other;
                return push(e.button.windowID,
                            ev::MouseInput{e.type == SDL_MOUSEBUTTONDOWN ? ElementState::Pressed
                                                                         : ElementState::Released,
                                           b});
            }
            case SDL_MOUSEWHEEL: {
                // Already counted from the scroll valuators.
                if (scroll_.wheel_is_duplicate()) return;
                double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
                return push(e.wheel.windowID, ev::MouseWheel{dx, dy, false});
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                return key_event(e.key);
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
                int pw = 0, ph = 0;
                if (w) SDL_GetWindowSizeInPixels(w, &pw, &ph);
                TouchPhase p = e.type == SDL_FINGERDOWN ? TouchPhase::Started
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
                return push(e.tfinger.windowID, ev::Touch{std::uint64_t(e.tfinger.fingerId), p,
                                                          e.tfinger.x * pw, e.tfinger.y * ph});
            }
            case SDL_DROPFILE: {
                std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                return push(e.drop.windowID, ev::DroppedFile{std::move(path)});
            }
            case SDL_APP_WILLENTERBACKGROUND:
                return push(RawSuspend{});
            case SDL_APP_DIDENTERFOREGROUND:
                return push(RawResume{});
            default:
                return;
        }
    }

    Uint32 wake_type_;
    std::shared_ptr<Waker> waker_;
    std::deque<RawEvent> pending_;
    Modifiers mods_;
    std::unordered_map<int, LogicalKey> keys_;  // by scancode, from the press
    int xi_opcode_ = -1;                        // 0: no gestures on this display
    Display* display_ = nullptr;
    std::unordered_map<int, gestures::Pinch> pinches_;  // by device
    scroll::ScrollDevices scroll_;
    scale::ScaleFactors scales_;
    std::shared_ptr<XWindows> x_to_sdl_ = std::make_shared<XWindows>();
};

}  // namespace

platform::record::Result<EventLoop, std::string> EventLoop::create_sdl() {
    if (LOOP_TAKEN.exchange(true))
        return Err(std::string("el proceso ya tiene un event loop; no se puede crear otro"));
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        LOOP_TAKEN = false;
        return Err(std::string(SDL_GetError()));
    }
    // Without a display SDL falls back to drivers that show nothing (offscreen, dummy); the
    // windows here live on an X server, so that is no event loop for them.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string_view(driver) != "x11") {
        std::string error = "SDL no encontró un servidor X; su driver de video es «" +
                            std::string(driver ? driver : "") + "»";
        SDL_Quit();
        LOOP_TAKEN = false;
        return Err(std::move(error));
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    const Uint32 type = SDL_RegisterEvents(1);
    if (type == Uint32(-1)) return Err(std::string("SDL_RegisterEvents: sin tipos libres"));
    return EventLoop(std::make_unique<SdlBackend>(type));
}

}  // namespace platform::window
