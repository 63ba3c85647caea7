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

#include "platform_window/desplazamiento_xi.hpp"
#include "platform_window/escala.hpp"
#include "platform_window/gestos_xi.hpp"
#include "platform_window/window.hpp"

namespace platform::window {

using platform::record::Err;

namespace {

std::atomic<bool> LOOP_TOMADO{false};

// Which SDL window each X window of the program is, for the events read beside SDL. A window
// takes itself out when it goes.
using VentanasX = std::unordered_map<::Window, Uint32>;

class SdlWin : public Window {
  public:
    SdlWin(SDL_Window* w, std::weak_ptr<VentanasX> registro, std::optional<::Window> x)
        : w_(w), gpu_(w), registro_(std::move(registro)), x_(x) {}
    ~SdlWin() override {
        if (auto r = registro_.lock(); r && x_) r->erase(*x_);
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
    std::weak_ptr<VentanasX> registro_;
    std::optional<::Window> x_;
};

// SDL has one cursor for all its windows; the shapes are made once and kept.
SDL_SystemCursor cursor_sdl(CursorIcon c) {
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
    static std::array<SDL_Cursor*, SDL_NUM_SYSTEM_CURSORS> hechos{};
    const SDL_SystemCursor c = cursor_sdl(icon);
    if (!hechos[c]) hechos[c] = SDL_CreateSystemCursor(c);
    if (hechos[c] && SDL_GetCursor() != hechos[c]) SDL_SetCursor(hechos[c]);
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
std::pair<double, double> escala_de(Uint32 id) {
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
        SDL_AddEventWatch(&SdlBackend::vigia, this);
    }
    ~SdlBackend() override { SDL_DelEventWatch(&SdlBackend::vigia, this); }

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
        const std::optional<::Window> x = escuchar_xi(w);
        escalas_.conocer(SDL_GetWindowID(w), escala_de(SDL_GetWindowID(w)).first);
        return std::shared_ptr<Window>(std::make_shared<SdlWin>(w, x_a_sdl_, x));
    }

    std::optional<RawEvent> next_event(bool block, std::optional<Instant> deadline) override {
        for (;;) {
            if (!pendientes_.empty()) {
                RawEvent r = std::move(pendientes_.front());
                pendientes_.pop_front();
                return r;
            }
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
            if (!got) {
                if (pendientes_.empty()) return std::nullopt;
                continue;
            }
            traducir(e);
            if (!pendientes_.empty()) continue;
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
    void poner(RawEvent e) { pendientes_.push_back(std::move(e)); }
    void poner(Uint32 window, WindowEvent e) { poner(RawWindowEvent{window, std::move(e)}); }

    // Read beside SDL's own input, from the X server's input extension: XI 2.4 pinches of a
    // touchpad, and the scroll valuators of precise scrolling in the pointer motion SDL already
    // takes from it. A server or library without them leaves the windows without either.
    // Answers the X window, once it is known to the registry.
    std::optional<::Window> escuchar_xi(SDL_Window* w) {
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
            int mayor = 2, menor = 4;
            if (XIQueryVersion(d, &mayor, &menor) != Success || mayor < 2 ||
                (mayor == 2 && menor < 4)) {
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
        if (XIEventMask* previas = XIGetSelectedEvents(d, xw, &n)) {
            for (int i = 0; i < n; ++i)
                if (previas[i].deviceid == XIAllMasterDevices)
                    for (int b = 0; b < previas[i].mask_len && b < int(sizeof bits); ++b)
                        bits[b] |= previas[i].mask[b];
            XFree(previas);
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
        (*x_a_sdl_)[xw] = SDL_GetWindowID(w);
        return xw;
    }

    // The event data of an X generic event lives only while SDL dispatches it, so it is read
    // here, as SDL queues the event.
    static int SDLCALL vigia(void* yo, SDL_Event* e) {
        auto* b = static_cast<SdlBackend*>(yo);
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
                b->pellizco(*static_cast<const XIGesturePinchEvent*>(x.xcookie.data));
                break;
            case XI_Motion:
                b->movimiento(*static_cast<const XIDeviceEvent*>(x.xcookie.data));
                break;
            case XI_DeviceChanged:
                b->cambio_de_dispositivo(*static_cast<const XIDeviceChangedEvent*>(x.xcookie.data));
                break;
            default:
                break;
        }
        return 0;
    }

    void pellizco(const XIGesturePinchEvent& g) {
        const auto muestra = gestos::muestra_de_xi(g);
        const auto id = ventana_de_x(g.event);
        if (!muestra || !id) return;
        for (auto& ev : pellizcos_[g.deviceid].traducir(*muestra)) poner(*id, std::move(ev));
    }

    void movimiento(const XIDeviceEvent& m) {
        // Motion emulated from a touch screen carries no scrolling.
        if (m.flags & XIPointerEmulated) return;
        if (!desplazamiento_.conoce(m.sourceid))
            desplazamiento_.ejes(m.sourceid, ejes_de(m.sourceid));
        const auto valores = desplazamiento::valores_de_xi(m.valuators);
        auto rueda = desplazamiento_.movimiento(m.sourceid, valores);
        const auto id = ventana_de_x(m.event);
        if (rueda && id) poner(*id, *rueda);
    }

    void cambio_de_dispositivo(const XIDeviceChangedEvent& c) {
        desplazamiento_.ejes(c.sourceid, desplazamiento::ejes_de_xi(c.classes, c.num_classes));
        if (c.reason == XISlaveSwitch) desplazamiento_.activa(c.sourceid);
    }

    std::vector<desplazamiento::Eje> ejes_de(int dispositivo) const {
        if (!display_) return {};
        int n = 0;
        XIDeviceInfo* info = XIQueryDevice(display_, dispositivo, &n);
        if (!info) return {};
        auto ejes = n > 0 ? desplazamiento::ejes_de_xi(info[0].classes, info[0].num_classes)
                          : std::vector<desplazamiento::Eje>{};
        XIFreeDeviceInfo(info);
        return ejes;
    }

    // The SDL window of an X window of the program; none for one that is gone.
    std::optional<Uint32> ventana_de_x(::Window xw) const {
        const auto it = x_a_sdl_->find(xw);
        if (it == x_a_sdl_->end()) return std::nullopt;
        return it->second;
    }

    void redimensionada(Uint32 id) {
        int pw = 0, ph = 0;
        if (SDL_Window* w = SDL_GetWindowFromID(id)) SDL_GetWindowSizeInPixels(w, &pw, &ph);
        poner(id, ev::Resized{Uint32(pw), Uint32(ph)});
    }

    // Announces a new scale factor of the window, if it has one.
    bool cambio_de_escala(Uint32 id) {
        auto cambio = escalas_.observar(id, escala_de(id).first);
        if (cambio) poner(id, *cambio);
        return cambio.has_value();
    }

    void modificadores(Uint16 mod, Uint32 window) {
        const Modifiers m = modifiers_of(mod);
        if (m == mods_) return;
        mods_ = m;
        poner(window, ev::ModifiersChanged{m});
    }

    void tecla(const SDL_KeyboardEvent& k) {
        modificadores(k.keysym.mod, k.windowID);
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
            teclas_[k.keysym.scancode] = in.key;
        } else if (auto it = teclas_.find(k.keysym.scancode); it != teclas_.end()) {
            in.key = it->second;
            teclas_.erase(it);
        }
        poner(k.windowID, std::move(in));
    }

    void traducir(const SDL_Event& e) {
        if (e.type == wake_type_) return poner(RawWake{});
        switch (e.type) {
            case SDL_QUIT:
                return poner(RawQuit{});
            case SDL_WINDOWEVENT: {
                const Uint32 id = e.window.windowID;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        return poner(id, ev::CloseRequested{});
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        cambio_de_escala(id);
                        return redimensionada(id);
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        // Another monitor may have another density, and with it another
                        // physical size for the same window.
                        if (cambio_de_escala(id)) redimensionada(id);
                        return;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                        return poner(id, ev::RedrawRequested{});
                    case SDL_WINDOWEVENT_ENTER:
                        desplazamiento_.olvidar_posiciones();
                        return;
                    case SDL_WINDOWEVENT_LEAVE:
                        return poner(id, ev::CursorLeft{});
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        return poner(id, ev::Focused{true});
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        return poner(id, ev::Focused{false});
                    default:
                        return;
                }
            }
            case SDL_MOUSEMOTION: {
                auto [sx, sy] = escala_de(e.motion.windowID);
                return poner(e.motion.windowID, ev::CursorMoved{e.motion.x * sx, e.motion.y * sy});
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) return;  // sent as touch
                MouseButton b = e.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                                : e.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                                : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                       : MouseButton::Other;
                return poner(e.button.windowID,
                             ev::MouseInput{e.type == SDL_MOUSEBUTTONDOWN ? ElementState::Pressed
                                                                          : ElementState::Released,
                                            b});
            }
            case SDL_MOUSEWHEEL: {
                // Already counted from the scroll valuators.
                if (desplazamiento_.rueda_duplicada()) return;
                double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
                return poner(e.wheel.windowID, ev::MouseWheel{dx, dy, false});
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                return tecla(e.key);
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
                int pw = 0, ph = 0;
                if (w) SDL_GetWindowSizeInPixels(w, &pw, &ph);
                TouchPhase p = e.type == SDL_FINGERDOWN ? TouchPhase::Started
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
                return poner(e.tfinger.windowID, ev::Touch{std::uint64_t(e.tfinger.fingerId), p,
                                                           e.tfinger.x * pw, e.tfinger.y * ph});
            }
            case SDL_DROPFILE: {
                std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                return poner(e.drop.windowID, ev::DroppedFile{std::move(path)});
            }
            case SDL_APP_WILLENTERBACKGROUND:
                return poner(RawSuspend{});
            case SDL_APP_DIDENTERFOREGROUND:
                return poner(RawResume{});
            default:
                return;
        }
    }

    Uint32 wake_type_;
    std::shared_ptr<Waker> waker_;
    std::deque<RawEvent> pendientes_;
    Modifiers mods_;
    std::unordered_map<int, LogicalKey> teclas_;  // by scancode, from the press
    int xi_opcode_ = -1;                          // 0: no gestures on this display
    Display* display_ = nullptr;
    std::unordered_map<int, gestos::Pellizco> pellizcos_;  // by device
    desplazamiento::Desplazamiento desplazamiento_;
    escala::Escalas escalas_;
    std::shared_ptr<VentanasX> x_a_sdl_ = std::make_shared<VentanasX>();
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
