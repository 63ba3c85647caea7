#pragma once
// The wheel-direction policy, seeded once per process from the suite configuration and kept
// up to date by its watcher, unless the desktop session applies the direction itself.
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "ziren_config/config.hpp"

namespace ziren_config {
class ConfigWatcher;
}

namespace orvane_ui::rueda {

// The seeding's two process-wide statics, under the seeding's name (the function below shares
// it, as C++ lets a class and a function do): the guard that lets only the first call of a
// process through, and the slot that keeps the configuration watcher alive for the rest of
// the process. The slot is never emptied and the watcher never stopped.
struct sembrar_politica_rueda {
    static std::once_flag UNA_VEZ;
    static std::unique_ptr<ziren_config::ConfigWatcher>& WATCHER;
};
// Seeds the policy flags; only the first call of a process does anything.
void sembrar_politica_rueda();

// XDG_CURRENT_DESKTOP lists "ostik" (any case, blanks around a piece ignored).
bool la_sesion_ya_aplica_la_rueda();
// The same decision for a given value of the variable (none: unset).
bool session_applies_from(std::optional<std::string_view> value);

// (mouse natural, touchpad natural) of a configuration.
std::pair<bool, bool> de_config(const ziren_config::ZirenConfig& config);

}  // namespace orvane_ui::rueda
