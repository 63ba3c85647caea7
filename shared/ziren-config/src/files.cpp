// The file helpers: reading a settings file, replacing one atomically, creating the
// configuration directory and removing a file.
#include <cstdint>
#include <span>

#include "interno.hpp"
#include "platform_archivo/archivo.hpp"

namespace ziren_config::detail {

using platform::record::Err;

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

}  // namespace ziren_config::detail
