#pragma once
// Per-frame key bookkeeping shared by the animation registries.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform_geom/geom.hpp"

namespace orvane_compositor::anim::detail {

inline bool contains(const std::vector<std::uint64_t>& keys, std::uint64_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Drops every record whose key was not seen this frame. When every seen key is sure to have a
// record by then, a map as large as the seen list holds nothing else and the walk is skipped;
// a map that only some seen keys fill (content keys) is always walked.
template <class Map>
void forget_missing(Map& map, const std::vector<std::uint64_t>& seen,
                    bool every_seen_has_record = true) {
    if (every_seen_has_record && map.size() == seen.size()) return;
    std::vector<std::uint64_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    std::erase_if(map, [&](const auto& kv) {
        return !std::binary_search(sorted.begin(), sorted.end(), kv.first);
    });
}

// Seconds of a duration in 32-bit floats: whole seconds plus nanoseconds / 1e9.
inline float seconds_f32(std::chrono::nanoseconds d) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = d - secs;
    return static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

// Each of the six numbers moved from `from` towards `to` by u.
inline platform::geom::Affine lerp(const platform::geom::Affine& from,
                                   const platform::geom::Affine& to, double u) {
    const auto a = from.coeffs();
    const auto b = to.coeffs();
    std::array<double, 6> k;
    for (std::size_t i = 0; i < 6; ++i) k[i] = a[i] + (b[i] - a[i]) * u;
    return platform::geom::Affine::from_coeffs(k);
}

}  // namespace orvane_compositor::anim::detail
