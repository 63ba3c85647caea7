#include "orvane_compositor/census.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform_record/record.hpp"

namespace orvane_compositor::render::medicion {

bool census_switch_from(const char* value) {
    if (!value || !platform::record::is_utf8(value)) return false;
    return std::strcmp(value, "0") != 0;
}

bool sonda_capas_activa() {
    static const bool D = census_switch_from(std::getenv("ORVANE_DEBUG_CAPAS"));
    return D;
}

std::optional<std::string> LayerCensus::add_sample(std::uint64_t a, std::uint64_t b,
                                                   std::uint64_t c, std::uint64_t n,
                                                   std::uint64_t now_ms) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = std::find_if(samples_.begin(), samples_.end(),
                           [&](const Forma& f) { return f.nodes == n; });
    if (it != samples_.end()) {
        it->samples += 1;
        it->images += b;
        it->image_nodes += c;
        it->depth = std::max(it->depth, a);
    } else {
        samples_.push_back({n, 1, b, c, a});
    }
    // Written only here, under the lock; atomic so that peak() reads it without the lock.
    const std::uint64_t peak = std::max(peak_.load(std::memory_order_relaxed), a);
    peak_.store(peak, std::memory_order_relaxed);
    if (!t0_) t0_ = now_ms;
    const std::uint64_t now_rel = now_ms >= *t0_ ? now_ms - *t0_ : 0;
    const std::uint64_t since_last = now_rel >= last_ms_ ? now_rel - last_ms_ : 0;
    if (since_last <= 999) return std::nullopt;
    last_ms_ = now_rel;
    std::stable_sort(samples_.begin(), samples_.end(),
                     [](const Forma& x, const Forma& y) { return x.samples > y.samples; });
    std::string parts;
    for (const Forma& f : samples_) {
        if (!parts.empty()) parts += " | ";
        parts += std::to_string(f.nodes) + "n×" + std::to_string(f.samples) + " img " +
                 std::to_string(f.images) + "/" + std::to_string(f.image_nodes) + " prof " +
                 std::to_string(f.depth);
    }
    samples_.clear();
    return "orvane-capas · en 1s por árbol: " + parts + " · pico histórico " + std::to_string(peak);
}

std::vector<Forma> LayerCensus::samples() const {
    std::lock_guard<std::mutex> lock(mu_);
    return samples_;
}

std::uint64_t LayerCensus::peak() const {
    return peak_.load(std::memory_order_relaxed);
}

std::uint64_t LayerCensus::last_report_ms() const {
    std::lock_guard<std::mutex> lock(mu_);
    return last_ms_;
}

std::optional<std::uint64_t> LayerCensus::t0() const {
    std::lock_guard<std::mutex> lock(mu_);
    return t0_;
}

namespace {

LayerCensus& process_census() {
    static LayerCensus census;
    return census;
}

}  // namespace

void reportar_capas(std::uint64_t depth, std::uint64_t images, std::uint64_t image_nodes,
                    std::uint64_t nodes) {
    LayerCensus& census = process_census();
    static std::mutex output_lock;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::lock_guard<std::mutex> lock(output_lock);
    if (auto line =
            census.add_sample(depth, images, image_nodes, nodes, static_cast<std::uint64_t>(ms))) {
        const std::string out = *line + "\n";
        std::fwrite(out.data(), 1, out.size(), stderr);
    }
}

std::vector<Forma> FORMAS() {
    return process_census().samples();
}

std::uint64_t PICO() {
    return process_census().peak();
}

std::uint64_t ULTIMO_MS() {
    return process_census().last_report_ms();
}

std::optional<std::uint64_t> T0() {
    return process_census().t0();
}

}  // namespace orvane_compositor::render::medicion
