// Warnings, trimming, quoting and the file helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "interno.hpp"
#include "platform_archivo/archivo.hpp"
#include "platform_json/json.hpp"
#include "ziren_config/config.hpp"
#include "ziren_config/error.hpp"
#include "ziren_config/warnings.hpp"

namespace ziren_config {

using platform::record::Err;
using platform::record::Ok;

namespace {

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

WarningSink& sink() {
    static WarningSink s;
    return s;
}

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Length of the UTF-8 sequence led by `c`, 0 for a byte that leads none.
std::size_t sequence_length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 0;
}

std::uint32_t decode(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (s.size() == 1) return c;
    std::uint32_t cp = c & (0x7F >> s.size());
    for (std::size_t i = 1; i < s.size(); ++i) cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

}  // namespace

void set_warning_sink(WarningSink s) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(s);
}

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

void warn(std::string message, std::vector<std::pair<std::string, std::string>> fields) {
    std::lock_guard lock(sink_mutex());
    if (!sink()) return;
    sink()(Warning{"ziren_config", std::move(message), std::move(fields)});
}

std::string_view trim_ws(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = sequence_length(static_cast<unsigned char>(s.front()));
        if (n == 0 || n > s.size() || !is_white_space(decode(s.substr(0, n)))) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
               s.size() - start < 4) {
            --start;
        }
        const std::size_t n = sequence_length(static_cast<unsigned char>(s[start]));
        if (n != s.size() - start || !is_white_space(decode(s.substr(start)))) break;
        s.remove_suffix(n);
    }
    return s;
}

std::string quoted(const std::filesystem::path& p) {
    std::string out = "\"";
    for (const char c : p.native()) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string io_text(std::error_code ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

namespace {

namespace fs = std::filesystem;

// The configuration's directory is the root, taken as it stands: the user (or a dotfile
// manager) may have made it, "ziren" or anything above them a link. Only the file's own name
// is handled without following a link.
std::pair<fs::path, fs::path> split(const fs::path& p) {
    return {p.parent_path(), p.filename()};
}

}  // namespace

platform::record::Result<std::string, ReadError> read_file(const fs::path& p) {
    const auto [root, rel] = split(p);
    auto bytes =
        platform::archivo::leer(root, rel, MAX_FILE, platform::archivo::EnlaceFinal::Seguir);
    if (!bytes)
        return Err(ReadError{bytes.error().tipo == platform::archivo::FalloLectura::Tipo::NoExiste,
                             bytes.error().texto});
    return std::string(bytes->begin(), bytes->end());
}

platform::record::Result<void, std::string> write_replacing(const fs::path& target,
                                                            std::string_view bytes, bool secret) {
    const auto [root, rel] = split(target);
    platform::archivo::Escritura how;
    how.archivo = secret ? platform::archivo::Acceso::Secreto : platform::archivo::Acceso::Comun;
    how.temporal = target.filename().string() + ".tmp";
    return platform::archivo::escribir_atomico(
        root, rel,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size()),
        how);
}

platform::record::Result<void, std::string> create_dir_of(const fs::path& target) {
    const auto [root, rel] = split(target);
    return platform::archivo::crear_directorio(root, rel.parent_path());
}

platform::record::Result<void, std::string> remove_file(const fs::path& target) {
    const auto [root, rel] = split(target);
    return platform::archivo::borrar(root, rel);
}

}  // namespace detail
}  // namespace ziren_config
