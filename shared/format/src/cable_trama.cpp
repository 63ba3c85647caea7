#include "format/cable_trama.hpp"

#include <algorithm>
#include <limits>

#include "platform_record/record.hpp"

namespace format::cable {

namespace {

void be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void be64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

std::uint16_t lee16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint64_t lee64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

std::string_view como_texto(std::span<const std::uint8_t> b) {
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

void copia(std::uint8_t* destino, std::string_view texto) {
    std::copy(texto.begin(), texto.end(), destino);
}

// A big-endian length and the UTF-8 text it measures, starting at `desde`; none when the
// length runs past the input or the text is not UTF-8.
std::optional<std::string_view> texto_con_longitud(std::span<const std::uint8_t> bytes,
                                                   std::size_t desde) {
    if (bytes.size() < desde + 2) return std::nullopt;
    const std::size_t n = lee16(bytes.data() + desde);
    if (bytes.size() - desde - 2 < n) return std::nullopt;
    const auto texto = como_texto(bytes.subspan(desde + 2, n));
    if (!platform::record::is_utf8(texto)) return std::nullopt;
    return texto;
}

}  // namespace

std::optional<std::size_t> escribir_cabecera_cable(std::span<std::uint8_t> buffer,
                                                   std::uint8_t tipo, std::uint64_t longitud) {
    if (buffer.size() < CABECERA_CABLE) return std::nullopt;
    buffer[0] = 'A';
    buffer[1] = 'S';
    be16(&buffer[2], tipo);
    be64(&buffer[4], longitud);
    return CABECERA_CABLE;
}

std::optional<std::size_t> escribir_cabecera_puente(std::span<std::uint8_t> buffer,
                                                    std::uint8_t tipo, std::uint64_t id,
                                                    std::uint16_t indice, std::uint16_t total) {
    if (buffer.size() < CABECERA_PUENTE) return std::nullopt;
    buffer[0] = 'P';
    buffer[1] = 'R';
    be16(&buffer[2], tipo);
    be64(&buffer[4], id);
    be16(&buffer[12], indice);
    be16(&buffer[14], total);
    return CABECERA_PUENTE;
}

std::optional<std::vector<std::vector<std::uint8_t>>> trocear_puente(
    std::uint8_t tipo, std::uint64_t id, std::span<const std::uint8_t> datos) {
    std::size_t n = datos.size() / CARGA_FRAGMENTO_MAX + (datos.size() % CARGA_FRAGMENTO_MAX != 0);
    if (n > FRAGMENTOS_MAX) return std::nullopt;
    if (n == 0) n = 1;
    std::vector<std::vector<std::uint8_t>> fragmentos;
    fragmentos.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t inicio = CARGA_FRAGMENTO_MAX * i;
        const std::size_t fin = std::min(inicio + CARGA_FRAGMENTO_MAX, datos.size());
        std::vector<std::uint8_t> f(CABECERA_PUENTE + (fin - inicio));
        escribir_cabecera_puente(f, tipo, id, static_cast<std::uint16_t>(i),
                                 static_cast<std::uint16_t>(n));
        std::copy(datos.begin() + inicio, datos.begin() + fin, f.begin() + CABECERA_PUENTE);
        fragmentos.push_back(std::move(f));
    }
    return fragmentos;
}

Absorcion ArmadorPuente::absorber(std::span<const std::uint8_t> fragmento,
                                  std::span<std::uint8_t> destino) {
    // Only a short fragment or a foreign magic is refused outright. A payload longer than
    // our sender makes is taken: the caller's buffer, not the fragment, bounds the message.
    if (fragmento.size() < CABECERA_PUENTE || fragmento[0] != 'P' || fragmento[1] != 'R')
        return Rechazado{};
    const std::uint16_t f_tipo = lee16(&fragmento[2]);
    const std::uint64_t f_id = lee64(&fragmento[4]);
    const std::uint16_t f_indice = lee16(&fragmento[12]);
    const std::uint16_t f_total = lee16(&fragmento[14]);
    // An unknown kind may belong to another conversation on the same link: leave ours alone.
    if (f_tipo < 1 || f_tipo > 3) return Rechazado{};
    if (f_total < 1 || f_total > FRAGMENTOS_MAX) {
        activo = false;
        return Rechazado{};
    }
    if (f_indice == 0) {
        activo = true;
        tipo = f_tipo;
        id = f_id;
        total = f_total;
        siguiente = 0;
        escritos = 0;
    } else if (!activo || f_tipo != tipo || f_id != id || f_total != total) {
        activo = false;
        return Rechazado{};
    }
    if (f_indice != siguiente) {
        activo = false;
        return Rechazado{};
    }
    const auto carga = fragmento.subspan(CABECERA_PUENTE);
    // The caller may hand a different buffer each time: compare without wrapping around.
    if (escritos > destino.size() || carga.size() > destino.size() - escritos) {
        activo = false;
        return Desbordado{};
    }
    std::copy(carga.begin(), carga.end(), destino.begin() + escritos);
    escritos += carga.size();
    siguiente += 1;
    if (siguiente == total) {
        activo = false;
        return Completo{tipo, id, escritos};
    }
    return Pendiente{};
}

std::optional<std::size_t> escribir_solicitud_puente(std::span<std::uint8_t> buffer,
                                                     const SolicitudPuente& s) {
    if (s.destino.size() > TEXTO_PUENTE_MAX || s.detalle.size() > TEXTO_PUENTE_MAX)
        return std::nullopt;
    const std::size_t total = 5 + s.destino.size() + s.detalle.size() + s.cuerpo.size();
    if (buffer.size() < total) return std::nullopt;
    std::uint8_t* p = buffer.data();
    p[0] = s.metodo;
    be16(p + 1, static_cast<std::uint16_t>(s.destino.size()));
    copia(p + 3, s.destino);
    p += 3 + s.destino.size();
    be16(p, static_cast<std::uint16_t>(s.detalle.size()));
    copia(p + 2, s.detalle);
    p += 2 + s.detalle.size();
    std::copy(s.cuerpo.begin(), s.cuerpo.end(), p);
    return total;
}

std::optional<SolicitudPuente> leer_solicitud_puente(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 5 || bytes[0] < 1 || bytes[0] > 5) return std::nullopt;
    SolicitudPuente s;
    s.metodo = bytes[0];
    const auto destino = texto_con_longitud(bytes, 1);
    if (!destino) return std::nullopt;
    s.destino = *destino;
    const std::size_t tras_destino = 3 + destino->size();
    const auto detalle = texto_con_longitud(bytes, tras_destino);
    if (!detalle) return std::nullopt;
    s.detalle = *detalle;
    s.cuerpo = bytes.subspan(tras_destino + 2 + detalle->size());
    return s;
}

std::optional<std::size_t> escribir_respuesta_puente(std::span<std::uint8_t> buffer,
                                                     const RespuestaPuente& r) {
    if (r.detalle.size() > TEXTO_PUENTE_MAX) return std::nullopt;
    const std::size_t total = 4 + r.detalle.size() + r.cuerpo.size();
    if (buffer.size() < total) return std::nullopt;
    std::uint8_t* p = buffer.data();
    be16(p, r.estado);
    be16(p + 2, static_cast<std::uint16_t>(r.detalle.size()));
    copia(p + 4, r.detalle);
    std::copy(r.cuerpo.begin(), r.cuerpo.end(), p + 4 + r.detalle.size());
    return total;
}

std::optional<RespuestaPuente> leer_respuesta_puente(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const auto detalle = texto_con_longitud(bytes, 2);
    if (!detalle) return std::nullopt;
    RespuestaPuente r;
    r.estado = lee16(bytes.data());
    r.detalle = *detalle;
    r.cuerpo = bytes.subspan(4 + detalle->size());
    return r;
}

std::optional<std::size_t> tamano_registro(std::size_t longitud) {
    if (longitud > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const std::size_t con_longitud = 4 + longitud;
    return (con_longitud + BLOQUE_REGISTRO - 1) / BLOQUE_REGISTRO * BLOQUE_REGISTRO;
}

std::optional<std::vector<std::uint8_t>> componer_registro(std::span<const std::uint8_t> datos) {
    const auto tamano = tamano_registro(datos.size());
    if (!tamano) return std::nullopt;
    std::vector<std::uint8_t> out(*tamano, 0);
    const auto n = static_cast<std::uint32_t>(datos.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(datos.begin(), datos.end(), out.begin() + 4);
    return out;
}

}  // namespace format::cable
