#include "orvane_compositor/medicion.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform_record/record.hpp"

namespace orvane_compositor::render::medicion {

namespace pf = platform::flex;

orvane_text::Layout layout_plain_text(orvane_text::Typesetter& ts, const TextMeasure& m,
                                      std::optional<float> max_width) {
    orvane_text::TextParams p;
    p.size = m.size;
    p.max_width = max_width;
    p.align = static_cast<orvane_text::TextAlign>(std::min<std::uint8_t>(m.align, 3));
    p.line_height = m.line_height;
    p.italic = m.italic;
    if (m.family) p.family = std::string_view(*m.family);
    p.weight = m.weight;
    p.underline = m.underline;
    p.strikethrough = m.strikethrough;
    p.letter_spacing = m.letter_spacing;
    p.word_spacing = m.word_spacing;
    p.break_anywhere = m.break_anywhere;
    p.features = m.font_features;
    p.variations = m.font_variations;
    p.width = m.width;
    std::optional<std::size_t> lines;
    if (m.max_lines) lines = *m.max_lines;
    return ts.layout_clamped(m.content, p, lines, m.ellipsis);
}

std::pair<float, float> measure_text_node(orvane_text::Typesetter& ts, const TextMeasure& m,
                                          std::optional<float> known_width,
                                          pf::AvailableSpace available_width,
                                          std::optional<float>* baseline) {
    std::optional<float> limit;
    if (!m.nowrap) {
        if (known_width) {
            limit = *known_width + 1.0f;
        } else if (available_width.kind == pf::AvailableSpace::Kind::Definite) {
            limit = available_width.value;
        } else if (available_width.kind == pf::AvailableSpace::Kind::MinContent) {
            limit = 0.0f;
        }
    }
    std::optional<std::string_view> family;
    if (m.family) family = *m.family;
    const auto align = static_cast<orvane_text::TextAlign>(std::min<std::uint8_t>(m.align, 3));
    orvane_text::Layout l;
    if (m.spans && !m.spans->empty()) {
        l = ts.layout_spans(m.content, m.size, orvane_text::Color{0, 0, 0, 1}, m.weight,
                            m.line_height, m.italic, family, m.underline, m.strikethrough, *m.spans,
                            limit, align);
    } else {
        l = layout_plain_text(ts, m, limit);
    }
    if (baseline) {
        if (l.lines.empty())
            baseline->reset();
        else
            *baseline = l.lines.front().baseline;
    }
    return {limit ? l.width : l.full_width, l.height};
}

pf::Measured TextMeasurer::operator()(const pf::MeasureInput& in) const {
    const auto it = measures.find(in.node);
    if (it == measures.end()) return {{0.0f, 0.0f}, std::nullopt};
    std::optional<float> baseline;
    const auto [w, h] =
        measure_text_node(ts, it->second, in.known.width, in.available.width, &baseline);
    return {{w, h}, baseline};
}

orvane_layout::Result<orvane_layout::ComputedLayout> compute_with_text(
    orvane_layout::LayoutTree& tree, LayoutNode root, float width, float height,
    const MeasureMap& measures, orvane_text::Typesetter& ts,
    std::optional<orvane_layout::ComputedLayout> previous) {
    TextMeasurer m{measures, ts};
    return tree.compute_with_measure_reciclando(root, width, height, m, std::move(previous));
}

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
