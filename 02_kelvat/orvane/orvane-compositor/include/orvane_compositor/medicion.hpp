#pragma once
// Text measurement for the layout engine, the layer census and the view census.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"
#include "platform_flex/flex.hpp"

namespace orvane_compositor {

namespace render::medicion {

// A plain (unspanned) text laid out with its own typography, wrapped at `max_width` when
// given and clamped to its line limit: what is measured is what is painted.
orvane_text::Layout layout_plain_text(orvane_text::Typesetter& ts, const TextMeasure& m,
                                      std::optional<float> max_width);

// The size of a text leaf: the width limit comes from the known width (plus one pixel, so
// that a text measured at exactly that width never wraps), else from the available space.
// `baseline`, when given, receives the first line's baseline from the top (none without lines).
std::pair<float, float> measure_text_node(orvane_text::Typesetter& ts, const TextMeasure& m,
                                          std::optional<float> known_width,
                                          platform::flex::AvailableSpace available_width,
                                          std::optional<float>* baseline = nullptr);

// The measure callable that the layout engine calls for every leaf: text leaves are measured,
// with the baseline of their first line for rows aligned on baselines; other leaves have no
// content size.
struct TextMeasurer {
    const MeasureMap& measures;
    orvane_text::Typesetter& ts;
    platform::flex::Measured operator()(const platform::flex::MeasureInput& in) const;
};

// Lays the tree out at width × height measuring its text leaves; fills `previous` when given.
orvane_layout::Result<orvane_layout::ComputedLayout> compute_with_text(
    orvane_layout::LayoutTree& tree, LayoutNode root, float width, float height,
    const MeasureMap& measures, orvane_text::Typesetter& ts,
    std::optional<orvane_layout::ComputedLayout> previous = std::nullopt);

// One layer-count sample: keyed by the painted range's node count.
struct Forma {
    std::uint64_t nodos = 0;
    std::uint64_t muestras = 0;
    std::uint64_t imagenes = 0;
    std::uint64_t nodos_imagen = 0;
    std::uint64_t profundidad = 0;
};

// Whether ORVANE_DEBUG_CAPAS turns the census on: set to anything but "0" (empty included);
// absent, or not valid UTF-8, leaves it off.
bool capas_activa_desde(const char* value);
// The switch, read once per process.
bool sonda_capas_activa();

// The census state; the process keeps one, tests make their own.
class CensoCapas {
  public:
    // Records a sample at `ahora_ms` (milliseconds on a monotonic clock) and returns the
    // summary line when one is due.
    std::optional<std::string> registrar(std::uint64_t profundidad, std::uint64_t imagenes,
                                         std::uint64_t nodos_imagen, std::uint64_t nodos,
                                         std::uint64_t ahora_ms);
    std::uint64_t pico() const;

  private:
    std::mutex mu_;
    std::vector<Forma> formas_;
    std::uint64_t pico_ = 0;
    std::optional<std::uint64_t> t0_;
    std::uint64_t ultimo_ms_ = 0;
};

// Records one painted range; at most once a second writes the summary line to stderr.
void reportar_capas(std::uint64_t profundidad, std::uint64_t imagenes, std::uint64_t nodos_imagen,
                    std::uint64_t nodos);

}  // namespace render::medicion

// Adds the view and its subtree to the counters: (nodes, nodes with a rare record).
template <class Msg>
void censo_rec(const View<Msg>& view, std::pair<std::uint64_t, std::uint64_t>& counts) {
    counts.first += 1;
    if (view.fields().rare) counts.second += 1;
    for (const auto& c : view.fields().children) censo_rec(c, counts);
}

}  // namespace orvane_compositor
