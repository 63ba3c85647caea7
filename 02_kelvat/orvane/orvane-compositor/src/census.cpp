#include "orvane_compositor/census.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform_record/record.hpp"

namespace orvane_compositor::render::medicion {

bool capas_activa_desde(const char* value) {
    if (!value || !platform::record::is_utf8(value)) return false;
    return std::strcmp(value, "0") != 0;
}

bool sonda_capas_activa() {
    static const bool D = capas_activa_desde(std::getenv("ORVANE_DEBUG_CAPAS"));
    return D;
}

std::optional<std::string> CensoCapas::registrar(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                                 std::uint64_t n, std::uint64_t ahora_ms) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it =
        std::find_if(formas_.begin(), formas_.end(), [&](const Forma& f) { return f.nodos == n; });
    if (it != formas_.end()) {
        it->muestras += 1;
        it->imagenes += b;
        it->nodos_imagen += c;
        it->profundidad = std::max(it->profundidad, a);
    } else {
        formas_.push_back({n, 1, b, c, a});
    }
    pico_ = std::max(pico_, a);
    if (!t0_) t0_ = ahora_ms;
    const std::uint64_t ahora = ahora_ms >= *t0_ ? ahora_ms - *t0_ : 0;
    const std::uint64_t desde = ahora >= ultimo_ms_ ? ahora - ultimo_ms_ : 0;
    if (desde <= 999) return std::nullopt;
    ultimo_ms_ = ahora;
    std::stable_sort(formas_.begin(), formas_.end(),
                     [](const Forma& x, const Forma& y) { return x.muestras > y.muestras; });
    std::string partes;
    for (const Forma& f : formas_) {
        if (!partes.empty()) partes += " | ";
        partes += std::to_string(f.nodos) + "n×" + std::to_string(f.muestras) + " img " +
                  std::to_string(f.imagenes) + "/" + std::to_string(f.nodos_imagen) + " prof " +
                  std::to_string(f.profundidad);
    }
    formas_.clear();
    return "orvane-capas · en 1s por árbol: " + partes + " · pico histórico " +
           std::to_string(pico_);
}

std::uint64_t CensoCapas::pico() const {
    return pico_;
}

void reportar_capas(std::uint64_t profundidad, std::uint64_t imagenes, std::uint64_t nodos_imagen,
                    std::uint64_t nodos) {
    static CensoCapas censo;
    static std::mutex salida;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::lock_guard<std::mutex> lock(salida);
    if (auto linea = censo.registrar(profundidad, imagenes, nodos_imagen, nodos,
                                     static_cast<std::uint64_t>(ms))) {
        const std::string out = *linea + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
    }
}

}  // namespace orvane_compositor::render::medicion
