#pragma once
// The toolkit's own input vocabulary: key events handed to the application and the
// process-wide wheel-direction policy. Independent of the windowing library.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace orvane_entrada {

// Named keys, values fixed (W3C UI Events key names). `Other` covers every named key not
// listed, unidentified keys and dead keys.
enum class NamedKey : std::uint8_t {
    Enter = 0,
    Escape,
    Backspace,
    Tab,
    Space,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Shift,
    Control,
    Alt,
    Meta,
    CapsLock,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Other,
};

// The W3C name of a named key ("Enter", "F5", "Other").
std::string_view key_name(NamedKey k);
// The named key for a W3C key value; anything outside the table (AltGraph, F13, media keys,
// "Dead", "Unidentified") is `Other`.
NamedKey named_key_from_w3c(std::string_view name);

// A character key holds the logical key as text ("c", "1").
struct Character {
    std::string text;
    bool operator==(const Character&) const = default;
};

// Either a character key or a named key.
struct Key {
    std::variant<Character, NamedKey> value;

    static Key character(std::string text) { return Key{Character{std::move(text)}}; }
    static Key named(NamedKey k) { return Key{k}; }

    bool is_character() const { return std::holds_alternative<Character>(value); }
    // The character text, or nullptr for a named key.
    const std::string* character_text() const;
    // The named key, or nothing for a character key.
    std::optional<NamedKey> named_key() const;
    bool operator==(const Key&) const = default;
};

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool logo = false;  // the system key
    bool operator==(const Modifiers&) const = default;
};

// "Modifiers { shift: false, ctrl: true, alt: false, meta: false }"
std::string debug_text(const Modifiers& m);

enum class KeyState : std::uint8_t { Pressed = 0, Released = 1 };

struct KeyEvent {
    Key key;
    std::optional<std::string> text;  // what the key produces, as the platform reports it
    Modifiers modifiers;
    KeyState state = KeyState::Pressed;
    bool repeat = false;
    bool operator==(const KeyEvent&) const = default;
};

// A scrolling direction: SentidoRueda::Clasico (0) or SentidoRueda::Natural (1).
struct SentidoRueda {
    enum Value : std::uint8_t { Clasico = 0, Natural = 1 };
    Value value = Clasico;

    constexpr SentidoRueda() = default;
    constexpr SentidoRueda(Value v) : value(v) {}  // NOLINT: a direction is its value

    // The direction a configuration word names, byte for byte: "natural", "reverso",
    // "invertido", "invertida" are Natural; "clasico", "clásico", "directo", "no-reverso",
    // "no_reverso" are Clasico; anything else gives nothing.
    static std::optional<SentidoRueda> desde_id(std::string_view word);
    bool operator==(const SentidoRueda&) const = default;
};

struct PoliticaRueda {
    bool mouse = false;     // natural scrolling for wheel deltas in lines
    bool touchpad = false;  // natural scrolling for wheel deltas in pixels
    bool operator==(const PoliticaRueda&) const = default;
};

// Process-wide flags, each one atomic byte; written by the configuration watcher and read by
// the UI thread. The two are not updated together: each governs its own kind of event.
extern std::atomic<bool> RUEDA_RATON;
extern std::atomic<bool> RUEDA_TOUCHPAD;

PoliticaRueda politica_rueda();
void fijar_politica_rueda(bool raton_natural, bool touchpad_natural);

// Applies the policy to a wheel delta: deltas in lines follow the mouse flag, deltas in
// pixels the touchpad flag; a natural flag flips the sign of both components.
std::pair<double, double> aplicar_rueda(double dx, double dy, bool in_pixels);

}  // namespace orvane_entrada
