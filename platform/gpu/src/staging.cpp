// The host blocks of the back ends that stage their writes in host memory.
#include "staging.hpp"

namespace platform::gpu::detail {

// Reuses the smallest idle block whose capacity fits, or else starts an empty vector; resize then
// sets the length, so a kept block of 4096 capacity serves a 1000-byte request.
std::span<uint8_t> HostStaging::take(uint64_t bytes) {
    auto block =
        take_fitting(idle, bytes, [](const std::vector<uint8_t>& b) { return b.capacity(); });
    busy.push_back(block ? std::move(*block) : std::vector<uint8_t>());
    busy.back().resize(bytes);
    return busy.back();
}

// Every busy block becomes idle, then keep_within drops the oldest idle blocks until both count
// and bytes fit `r`.
void HostStaging::finished(const Retention& r) {
    for (auto& b : busy) idle.push_back(std::move(b));
    busy.clear();
    keep_within(
        idle, r, [](const std::vector<uint8_t>& b) { return b.capacity(); },
        [](std::vector<uint8_t>&) {});
}

QueueLoad HostStaging::load() const {
    QueueLoad l;
    l.staging_buffers = uint32_t(busy.size() + idle.size());
    l.idle_staging = uint32_t(idle.size());
    // Idle bytes are counted by capacity, not by last length.
    for (const auto& b : idle) l.idle_staging_bytes += b.capacity();
    return l;
}

}  // namespace platform::gpu::detail
