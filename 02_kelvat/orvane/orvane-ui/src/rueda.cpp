/*
 * Sets the wheel's natural-scroll policy for mouse and touchpad once per process.
 * `XDG_CURRENT_DESKTOP` is split on colons. If any entry matches the compared name, ignoring ASCII
 * case and surrounding blanks, the policy is set to false for both and nothing more is done.
 * Otherwise both values come from the loaded config, and a config watcher, if it can be spawned,
 * re-applies them on every change it reports. The watcher is kept in a never-destroyed static so
 * it outlives everything else.
 */
#include "orvane_ui/rueda.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/switches.hpp"
#include "ziren_config/watcher.hpp"

namespace orvane_ui::rueda {

namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view BLANKS = " \t\n\r\f\v";
    const auto a = s.find_first_not_of(BLANKS);
    // A string made only of blanks trims to empty.
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(BLANKS);
    return s.substr(a, b - a + 1);
}

// Only ASCII A–Z are folded to lower case. Any other bytes must match exactly.
bool ascii_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Entries are checked left to right. For "GNOME:ostik", the first entry fails and the second
// matches. With no colon left, `p` is npos, and the whole remainder is the last entry checked.
bool session_applies_from(std::optional<std::string_view> value) {
    if (!value || !eventloop::valid_text(*value)) return false;
    std::string_view rest = *value;
    for (;;) {
        const auto p = rest.find(':');
        if (ascii_equal(trim(rest.substr(0, p)), "ostik")) return true;
        if (p == std::string_view::npos) return false;
        rest = rest.substr(p + 1);
    }
}

bool la_sesion_ya_aplica_la_rueda() {
    const char* v = std::getenv("XDG_CURRENT_DESKTOP");
    return session_applies_from(v ? std::optional<std::string_view>(v) : std::nullopt);
}

// The pair is (mouse, touchpad), in the order `fijar_politica_rueda` takes them.
std::pair<bool, bool> de_config(const ziren_config::ZirenConfig& config) {
    return {config.entrada.raton_natural(), config.entrada.touchpad_natural()};
}

std::once_flag sembrar_politica_rueda::UNA_VEZ;
// Never destroyed, so the watcher runs until the process ends, exit included.
std::unique_ptr<ziren_config::ConfigWatcher>& sembrar_politica_rueda::WATCHER =
    *new std::unique_ptr<ziren_config::ConfigWatcher>();

void sembrar_politica_rueda() {
    std::call_once(sembrar_politica_rueda::UNA_VEZ, [] {
        if (la_sesion_ya_aplica_la_rueda()) {
            orvane_entrada::fijar_politica_rueda(false, false);
            return;
        }
        {
            const auto [mouse, touchpad] = de_config(ziren_config::ZirenConfig::load());
            orvane_entrada::fijar_politica_rueda(mouse, touchpad);
        }
        auto w = ziren_config::ConfigWatcher::spawn([](ziren_config::ZirenConfig c) {
            const auto [mouse, touchpad] = de_config(c);
            orvane_entrada::fijar_politica_rueda(mouse, touchpad);
        });
        // If the watcher could not be spawned, the policy stays as loaded and config changes are
        // not followed.
        if (w)
            sembrar_politica_rueda::WATCHER =
                std::make_unique<ziren_config::ConfigWatcher>(std::move(*w));
    });
}

}  // namespace orvane_ui::rueda
