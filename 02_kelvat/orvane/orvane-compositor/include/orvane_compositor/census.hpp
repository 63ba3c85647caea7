#pragma once
// The layer census, a diagnostic of how deep painted ranges nest their layers and how many
// images they draw, and the view census, which counts a view tree's nodes.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane_compositor/view.hpp"

namespace orvane_compositor {

namespace render::medicion {

// One layer-count sample: keyed by the painted range's node count.
struct Forma {
    std::uint64_t nodes = 0;
    std::uint64_t samples = 0;
    std::uint64_t images = 0;
    std::uint64_t image_nodes = 0;
    std::uint64_t depth = 0;
    bool operator==(const Forma&) const = default;
};

// Whether ORVANE_DEBUG_CAPAS turns the census on: set to anything but "0" (empty included);
// absent, or not valid UTF-8, leaves it off.
bool census_switch_from(const char* value);
// The switch, read once per process.
bool sonda_capas_activa();

// The census state; the process keeps one, tests make their own.
class LayerCensus {
  public:
    // Records a sample at `now_ms` (milliseconds on a monotonic clock) and returns the
    // summary line when one is due.
    std::optional<std::string> add_sample(std::uint64_t depth, std::uint64_t images,
                                          std::uint64_t image_nodes, std::uint64_t nodes,
                                          std::uint64_t now_ms);
    // This period's samples, in the order they first came.
    std::vector<Forma> samples() const;
    // The deepest nesting ever seen; read without the lock.
    std::uint64_t peak() const;
    // The last report's time in milliseconds after t0; 0 before the first report.
    std::uint64_t last_report_ms() const;
    // The clock's reading at the first sample; none before it.
    std::optional<std::uint64_t> t0() const;

  private:
    mutable std::mutex mu_;
    std::vector<Forma> samples_;
    std::atomic<std::uint64_t> peak_{0};
    std::optional<std::uint64_t> t0_;
    std::uint64_t last_ms_ = 0;
};

// Records one painted range in the process's census; at most once a second writes the summary
// line to stderr.
void reportar_capas(std::uint64_t depth, std::uint64_t images, std::uint64_t image_nodes,
                    std::uint64_t nodes);

// The process's census state by its names: this period's samples, the deepest nesting ever
// seen, the last report's time in milliseconds after T0, and the steady clock's reading in
// milliseconds at the first report call (none before it).
std::vector<Forma> FORMAS();
std::uint64_t PICO();
std::uint64_t ULTIMO_MS();
std::optional<std::uint64_t> T0();

}  // namespace render::medicion

// Adds the view and its subtree to the counters: (nodes, nodes with a rare record).
template <class Msg>
void censo_rec(const View<Msg>& view, std::pair<std::uint64_t, std::uint64_t>& counts) {
    counts.first += 1;
    if (view.fields().rare) counts.second += 1;
    for (const auto& c : view.fields().children) censo_rec(c, counts);
}

}  // namespace orvane_compositor
