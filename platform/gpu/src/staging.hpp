#pragma once
// Staging memory kept between submissions for reuse: the choice of a kept block, the retention
// that bounds what is kept, and the host blocks of the back ends that copy from host memory
// (OpenGL, the fake).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform_gpu/gpu.hpp"

namespace platform::gpu::detail {

// The smallest of `idle` that holds `bytes`, taken out of the list; none when none does.
template <class T, class SizeOf>
std::optional<T> take_fitting(std::vector<T>& idle, uint64_t bytes, SizeOf size_of) {
    auto best = idle.end();
    for (auto it = idle.begin(); it != idle.end(); ++it)
        if (size_of(*it) >= bytes && (best == idle.end() || size_of(*it) < size_of(*best)))
            best = it;
    if (best == idle.end()) return std::nullopt;
    T found = std::move(*best);
    idle.erase(best);
    return found;
}

// Lets the oldest of `idle` go (through `drop`) until what stays is within `r`.
template <class T, class SizeOf, class Drop>
void keep_within(std::vector<T>& idle, const Retention& r, SizeOf size_of, Drop drop) {
    uint64_t total = 0;
    for (const T& x : idle) total += size_of(x);
    while (!idle.empty() && (idle.size() > r.staging_blocks || total > r.staging_bytes)) {
        total -= size_of(idle.front());
        drop(idle.front());
        idle.erase(idle.begin());
    }
}

// Host memory for staged writes: blocks handed out until the next submission, then kept
// within the retention.
struct HostStaging {
    std::vector<std::vector<uint8_t>> busy, idle;
    // A block of `bytes` bytes, valid until `finished`.
    std::span<uint8_t> take(uint64_t bytes);
    // The submission has consumed every busy block: they become idle, within `r`.
    void finished(const Retention& r);
    // What the blocks are of the queue's load (such a queue has nothing in flight).
    QueueLoad load() const;
};

}  // namespace platform::gpu::detail
