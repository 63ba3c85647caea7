// Known folders, the layer files, their merge and load, the sparse save and the queries.
#include <cerrno>
#include <cstdlib>

#include "interno.hpp"
#include "ziren_config/config.hpp"

namespace ziren_config {

namespace fs = std::filesystem;
namespace pj = platform::json;
using platform::record::Err;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] != '/') return std::nullopt;
    return fs::path(v);
}

std::optional<fs::path> home_below(const char* rel) {
    auto home = absolute_env("HOME");
    if (!home) return std::nullopt;
    return *home / rel;
}

std::optional<fs::path> in_config_dir(const char* name) {
    auto dir = config_dir();
    if (!dir) return std::nullopt;
    return *dir / name;
}

constexpr std::string_view SECRET_KEYS[] = {"api_key", "token", "password", "passphrase", "secret"};

bool is_secret_key(std::string_view k) {
    for (auto s : SECRET_KEYS) {
        if (k == s) return true;
    }
    return false;
}

// Whether a secret member with a value stands anywhere in the tree, arrays included: the
// named models keep their keys inside the layer file.
bool holds_secret(const Value& v) {
    if (v.is_array()) {
        for (const auto& e : v) {
            if (holds_secret(e)) return true;
        }
        return false;
    }
    if (!v.is_object()) return false;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (is_secret_key(it.key())) {
            const bool blank =
                it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
            if (!blank) return true;
        }
        if (holds_secret(*it)) return true;
    }
    return false;
}

bool is_empty_object(const Value& v) {
    return v.is_object() && v.empty();
}

// A failure whose text already names the file.
ConfigError io_error(std::string text) {
    return ConfigError::io(std::make_error_code(std::errc::io_error), std::move(text));
}

}  // namespace

std::optional<fs::path> roaming_folder() {
    if (auto x = absolute_env("XDG_CONFIG_HOME")) return x;
    return home_below(".config");
}

std::optional<fs::path> local_folder() {
    if (auto x = absolute_env("XDG_DATA_HOME")) return x;
    return home_below(".local/share");
}

std::optional<fs::path> config_dir() {
    auto roaming = roaming_folder();
    if (!roaming || !local_folder()) return std::nullopt;
    return *roaming / "ziren" / "config";
}

std::optional<fs::path> user_config_path() {
    return in_config_dir("config.json");
}
std::optional<fs::path> context_config_path() {
    return in_config_dir("context.json");
}
std::optional<fs::path> credentials_path() {
    return in_config_dir("credenciales.json");
}

std::optional<fs::path> ZirenConfig::path() {
    return user_config_path();
}

std::optional<fs::path> ZirenConfig::path_for(ConfigLayer layer) {
    switch (layer) {
        case ConfigLayer::System:
            return std::nullopt;
        case ConfigLayer::User:
            return user_config_path();
        case ConfigLayer::Context:
            return context_config_path();
    }
    return std::nullopt;
}

void merge_json(Value& base, Value overlay) {
    if (!base.is_object() || !overlay.is_object()) {
        base = std::move(overlay);
        return;
    }
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const auto found = base.find(it.key());
        if (found != base.end()) {
            merge_json(*found, std::move(*it));
        } else {
            base[it.key()] = std::move(*it);
        }
    }
}

std::optional<Value> leer_json(const fs::path& path) {
    auto bytes = detail::read_file(path);
    if (!bytes) {
        if (bytes.error().missing) return std::nullopt;
        detail::warn("ziren-config: read failed",
                     {{"path", detail::quoted(path)}, {"error", bytes.error().text}});
        return std::nullopt;
    }
    auto value = pj::parse(*bytes);
    if (!value) {
        detail::warn("ziren-config: parse failed",
                     {{"path", detail::quoted(path)}, {"error", value.error().display()}});
        return std::nullopt;
    }
    return std::move(*value);
}

std::optional<Value> load_layer_value(ConfigLayer layer) {
    auto path = ZirenConfig::path_for(layer);
    if (!path) return std::nullopt;
    return leer_json(*path);
}

Value efectiva_hasta(std::optional<ConfigLayer> limit) {
    Value acc = ZirenConfig::defaults().to_json();
    auto add = [&acc](std::optional<Value> source) {
        if (source) merge_json(acc, std::move(*source));
    };
    // System contributes nothing on this platform.
    if (limit == ConfigLayer::System || limit == ConfigLayer::User) return acc;
    add(load_layer_value(ConfigLayer::User));
    if (auto cred = credentials_path()) add(leer_json(*cred));
    if (limit == ConfigLayer::Context) return acc;
    add(load_layer_value(ConfigLayer::Context));
    return acc;
}

ZirenConfig ZirenConfig::load() {
    auto read = deserialize(efectiva_hasta(std::nullopt));
    if (!read) return defaults();  // one bad value discards every layer
    return std::move(*read);
}

std::optional<ZirenConfig> ZirenConfig::load_layer(ConfigLayer layer) {
    auto path = path_for(layer);
    if (!path) return std::nullopt;
    auto bytes = detail::read_file(*path);
    if (!bytes) {
        if (bytes.error().missing) return std::nullopt;
        detail::warn("ziren-config: read failed",
                     {{"path", detail::quoted(*path)}, {"error", bytes.error().text}});
        return std::nullopt;
    }
    auto record = from_text(*bytes);
    if (!record) {
        detail::warn("ziren-config: parse failed",
                     {{"path", detail::quoted(*path)}, {"error", record.error().display()}});
        return std::nullopt;
    }
    return std::move(*record);
}

Value diff_sparse(const Value& lower, const Value& current) {
    if (lower.is_object() && current.is_object()) {
        Value out = Value::object();
        for (auto it = current.begin(); it != current.end(); ++it) {
            const auto below = lower.find(it.key());
            if (below == lower.end()) {
                out[it.key()] = *it;
                continue;
            }
            Value d = diff_sparse(*below, *it);
            if (!is_empty_object(d)) out[it.key()] = std::move(d);
        }
        return out;
    }
    if (pj::equal_strict(lower, current)) return Value::object();
    return current;
}

Value extraer_secretos(Value& tree) {
    Value result = Value::object();
    if (!tree.is_object()) return result;
    std::vector<std::string> remove;
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        if (is_secret_key(it.key())) {
            result[it.key()] = std::move(*it);
            remove.push_back(it.key());
            continue;
        }
        Value part = extraer_secretos(*it);
        if (!is_empty_object(part)) result[it.key()] = std::move(part);
        if (is_empty_object(*it)) remove.push_back(it.key());
    }
    for (const auto& k : remove) tree.erase(k);
    return result;
}

ConfigResult<fs::path> ZirenConfig::save() const {
    return save_to(ConfigLayer::User);
}

ConfigResult<fs::path> ZirenConfig::save_to(ConfigLayer layer) const {
    const auto path = path_for(layer);
    if (!path) return Err(ConfigError::no_config_dir());
    if (auto made = detail::create_dir_of(*path); !made) return Err(io_error(made.error()));

    Value sparse = diff_sparse(efectiva_hasta(layer), to_json());

    if (layer == ConfigLayer::User) {
        Value secrets = extraer_secretos(sparse);
        if (const auto cred = credentials_path()) {
            if (is_empty_object(secrets)) {
                if (auto gone = detail::remove_file(*cred); !gone)
                    return Err(io_error(gone.error()));
            } else {
                if (auto made = detail::create_dir_of(*cred); !made)
                    return Err(io_error(made.error()));
                auto text = pj::pretty(secrets);
                if (!text) return Err(ConfigError::json(text.error()));
                auto written = detail::write_replacing(*cred, *text, true);
                if (!written) return Err(io_error(written.error()));
            }
        }
    }

    auto text = pj::pretty(sparse);
    if (!text) return Err(ConfigError::json(text.error()));
    auto written = detail::write_replacing(*path, *text, holds_secret(sparse));
    if (!written) return Err(io_error(written.error()));
    return *path;
}

bool ZirenConfig::module_enabled(std::string_view name) const {
    const auto it = modules.find(std::string(name));
    return it == modules.end() || it->second;
}

void ZirenConfig::toggle_module(std::string_view name) {
    const auto [it, inserted] = modules.try_emplace(std::string(name), false);
    if (!inserted) it->second = !it->second;
}

std::optional<std::string_view> canonical_theme_name(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::pair<std::string_view, std::string_view> THEMES[] = {{"nusk", "Nusk"},
                                                                               {"sunset", "Sunset"},
                                                                               {"aurora", "Aurora"},
                                                                               {"light", "Light"},
                                                                               {"dark", "Dark"}};
    for (const auto& [key, canon] : THEMES) {
        if (lower == key) return canon;
    }
    return std::nullopt;
}

bool LlmSettings::is_set() const {
    return !detail::trim_ws(backend).empty();
}

std::string_view VozSettings::effective_llamado() const {
    const auto t = detail::trim_ws(llamado);
    return t.empty() ? std::string_view("fesk") : t;
}

bool EntradaConfig::raton_natural() const {
    return detail::trim_ws(rueda_raton) == "natural";
}
bool EntradaConfig::touchpad_natural() const {
    return detail::trim_ws(rueda_touchpad) == "natural";
}

}  // namespace ziren_config
