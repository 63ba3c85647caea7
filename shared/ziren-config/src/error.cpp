// The configuration error's kinds and their texts.
#include "ziren_config/error.hpp"
#include "interno.hpp"
#include "platform_json/json.hpp"

namespace ziren_config {

ConfigError ConfigError::watch(std::string text) {
    return {Kind::Watch, std::move(text), {}};
}
ConfigError ConfigError::no_config_dir() {
    return {Kind::NoConfigDir, {}, {}};
}
ConfigError ConfigError::io(std::error_code code, std::string text) {
    return {Kind::Io, std::move(text), code};
}
ConfigError ConfigError::json(const platform::json::Error& e) {
    return {Kind::Json, e.display(), {}};
}

std::string ConfigError::display() const {
    switch (kind) {
        case Kind::Watch:
            return "vigilancia de directorio: " + detail;
        case Kind::NoConfigDir:
            return "esta plataforma no proporciona directorios de proyecto para la configuración";
        case Kind::Io:
            return "io: " + detail;
        case Kind::Json:
            return "serialización: " + detail;
    }
    return detail;
}

namespace detail {

std::string io_text(std::error_code ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace detail
}  // namespace ziren_config
