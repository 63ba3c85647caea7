/*
 * Key-name lookup, key accessors, modifier debug text and the wheel-direction words, plus the
 * process-wide wheel policy kept in two atomics. `key_name` and `named_key_from_w3c` share one
 * table indexed by the NamedKey value, so the table's order must match the enum's.
 * `fijar_politica_rueda` writes the flags, and `aplicar_rueda` reads them afresh for each delta.
 */
#include "orvane_entrada/entrada.hpp"

#include <array>

namespace orvane_entrada {

namespace {

// Entry i is the name of NamedKey value i: 33 entries, Enter (0) to Other (32). Inserting a key in
// the enum without inserting it here shifts every later name.
constexpr std::array<std::string_view, 33> KEY_NAMES = {
    "Enter",      "Escape", "Backspace", "Tab",      "Space",   "Delete",    "Insert",
    "Home",       "End",    "PageUp",    "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft",
    "ArrowRight", "Shift",  "Control",   "Alt",      "Meta",    "CapsLock",  "F1",
    "F2",         "F3",     "F4",        "F5",       "F6",      "F7",        "F8",
    "F9",         "F10",    "F11",       "F12",      "Other",
};

}  // namespace

// Both flags start false, so wheel deltas keep their sign until a policy is set.
std::atomic<bool> RUEDA_RATON{false};
std::atomic<bool> RUEDA_TOUCHPAD{false};

std::string_view key_name(NamedKey k) {
    const auto i = static_cast<std::size_t>(k);
    // A value cast from a byte above 32 has no entry and reads as "Other".
    return i < KEY_NAMES.size() ? KEY_NAMES[i] : KEY_NAMES.back();
}

NamedKey named_key_from_w3c(std::string_view name) {
    // The W3C value of the space bar is a character (" "); "Space" is accepted as well.
    if (name == " ") return NamedKey::Space;
    // The last entry, "Other", is skipped so that it serves as the fallback below; looking up
    // "Other" still yields NamedKey::Other that way.
    for (std::size_t i = 0; i + 1 < KEY_NAMES.size(); ++i) {
        if (KEY_NAMES[i] == name) return static_cast<NamedKey>(i);
    }
    return NamedKey::Other;
}

const std::string* Key::character_text() const {
    const auto* c = std::get_if<Character>(&value);
    return c ? &c->text : nullptr;
}

std::optional<NamedKey> Key::named_key() const {
    const auto* n = std::get_if<NamedKey>(&value);
    if (!n) return std::nullopt;
    return *n;
}

std::string debug_text(const Modifiers& m) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    std::string s = "Modifiers { shift: ";
    s += b(m.shift);
    s += ", ctrl: ";
    s += b(m.control);
    s += ", alt: ";
    s += b(m.alt);
    s += ", meta: ";
    s += b(m.logo);
    s += " }";
    return s;
}

std::optional<SentidoRueda> SentidoRueda::desde_id(std::string_view word) {
    if (word == "natural" || word == "reverso" || word == "invertido" || word == "invertida") {
        return SentidoRueda::Natural;
    }
    if (word == "clasico" || word == "clásico" || word == "directo" || word == "no-reverso" ||
        word == "no_reverso") {
        return SentidoRueda::Clasico;
    }
    return std::nullopt;
}

PoliticaRueda politica_rueda() {
    // Relaxed loads: each flag stands alone and orders no other data. A reader may see one flag's
    // new value with the other's old one.
    return PoliticaRueda{RUEDA_RATON.load(std::memory_order_relaxed),
                         RUEDA_TOUCHPAD.load(std::memory_order_relaxed)};
}

void fijar_politica_rueda(bool raton_natural, bool touchpad_natural) {
    // Two separate stores, so a concurrent `politica_rueda` can see the mouse flag updated before
    // the touchpad flag.
    RUEDA_RATON.store(raton_natural, std::memory_order_relaxed);
    RUEDA_TOUCHPAD.store(touchpad_natural, std::memory_order_relaxed);
}

std::pair<double, double> aplicar_rueda(double dx, double dy, bool in_pixels) {
    const auto p = politica_rueda();
    const bool natural = in_pixels ? p.touchpad : p.mouse;
    // For example, with the mouse flag natural, a line delta of (1.5, -3) comes back as (-1.5, 3).
    if (natural) return {-dx, -dy};
    return {dx, dy};
}

}  // namespace orvane_entrada
