#include "dastrel_mesa/cas.hpp"

#include "archivo.hpp"
#include "format/cable.hpp"
#include "platform_record/hex.hpp"

namespace dastrel_mesa::cas {

namespace rec = platform::record;
namespace fs = std::filesystem;

std::string hex(const Hash32& hash) {
    return rec::hex(hash);
}

fs::path ruta_de(const fs::path& dir, const Hash32& hash) {
    return dir / "cas" / hex(hash);
}

bool existe(const fs::path& dir, const Hash32& hash) {
    return archivo::existe(dir, fs::path("cas") / hex(hash));
}

rec::Result<Hash32, std::string> guardar(const fs::path& dir,
                                         std::span<const std::uint8_t> cuerpo) {
    const Hash32 h = format::cable::hash(cuerpo);
    // A body the reader refuses is refused here too, stored or not.
    if (cuerpo.size() <= archivo::MAX_CUERPO && existe(dir, h)) return h;
    // The desk directory also holds the chain seed: when the desk creates it, it is private.
    archivo::Escritura como;
    como.maximo = archivo::MAX_CUERPO;
    como.raiz = archivo::Acceso::Secreto;
    if (auto r = archivo::escribir_atomico(dir, fs::path("cas") / hex(h), cuerpo, como); !r)
        return rec::Err(r.error());
    return h;
}

rec::Result<Bytes, std::string> leer(const fs::path& dir, const Hash32& hash) {
    const std::string corto = hex(hash).substr(0, 16);
    auto cuerpo = archivo::leer(dir, fs::path("cas") / hex(hash), archivo::MAX_CUERPO);
    if (!cuerpo)
        return rec::Err(archivo::con_motivo(
            "el contenido " + corto + " no está en el CAS del registro", cuerpo.error()));
    if (format::cable::hash(*cuerpo) != hash)
        return rec::Err("CAS CORRUPTO: el blob " + corto +
                        " no reconstruye su hash — el contenido fue alterado");
    return std::move(*cuerpo);
}

}  // namespace dastrel_mesa::cas
