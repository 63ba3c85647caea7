#pragma once
// Runs independent work over [0, n) in batches on the machine's cores. The caller's thread
// takes batches too, so one core, or a small n, costs no thread at all.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace dastrel_core {

inline unsigned nucleos() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

// At most `max_hilos` threads, the caller's included; 0 means one per core.
template <class F>
void en_lotes(std::size_t n, std::size_t lote, unsigned max_hilos, F&& trabajo) {
    const std::size_t lotes = (n + lote - 1) / lote;
    const unsigned tope = max_hilos == 0 ? nucleos() : max_hilos;
    const unsigned hilos = static_cast<unsigned>(std::min<std::size_t>(tope, lotes));
    std::atomic<std::size_t> siguiente{0};
    auto obrero = [&] {
        for (std::size_t b; (b = siguiente.fetch_add(1, std::memory_order_relaxed)) < lotes;) {
            const std::size_t fin = std::min(n, (b + 1) * lote);
            for (std::size_t i = b * lote; i < fin; ++i) trabajo(i);
        }
    };
    std::vector<std::jthread> ayudantes;
    for (unsigned h = 1; h < hilos; ++h) ayudantes.emplace_back(obrero);
    obrero();
}

}  // namespace dastrel_core
