// The scheduling of a GPU frame's steps: which steps must wait for which (they touch the same
// pixels of a texture and one of them draws there), then the steps taken in that order, staying
// on one target while it has steps ready.
#include <algorithm>
#include <map>
#include <set>

#include "draw_steps.hpp"

namespace platform::vector::gpu_frame {

namespace {

// Steps beyond which a frame keeps its order as drawn.
constexpr std::size_t MAX_SCHEDULED_STEPS = 1024;

}  // namespace

void schedule(std::vector<Step>& steps, const std::vector<tiles::Record>& records) {
    // The order as drawn is always right; it is kept when there is one target only, and when
    // there are so many steps that comparing each pair would cost more than passes do.
    const std::size_t n = steps.size();
    if (n > MAX_SCHEDULED_STEPS || std::all_of(steps.begin(), steps.end(), [](const Step& s) {
            return s.target.is_frame() && s.source.is_none();
        }))
        return;
    // The pixels each step touches: its records' boxes, or everything for a clear.
    std::vector<tiles::Bounds> area(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Step& s = steps[i];
        tiles::Bounds b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        if (s.clear) b = {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
        for (std::uint32_t k = s.first; k < s.first + s.count; ++k) {
            const tiles::Record& r = records[k];
            b = {std::min(b.x0, r.x), std::min(b.y0, r.y), std::max(b.x1, r.x + r.w),
                 std::max(b.y1, r.y + r.h)};
        }
        area[i] = b;
    }
    auto reads = [](const Step& s, TextureSlot t) {
        return !t.is_none() && (s.source == t || s.backdrop == t);
    };
    std::vector<std::vector<std::uint32_t>> after(n);  // steps that must wait for this one
    std::vector<std::uint32_t> waits(n, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t p = 0; p < i; ++p) {
            const Step &a = steps[p], &b = steps[i];
            const bool shared = a.target == b.target || reads(b, a.target) || reads(a, b.target);
            if (shared && tiles::meets(area[p], area[i])) {
                after[p].push_back(i);
                ++waits[i];
            }
        }
    // Ready steps by target, earliest first; the current target's are taken while there are.
    // Then a texture that steps still to come read goes first (a layer before what it is
    // composited into), else the earliest ready step's.
    std::map<TextureSlot, std::set<std::uint32_t>> ready;
    std::map<TextureSlot, std::size_t> to_read;  // by steps not yet placed
    for (std::uint32_t i = 0; i < n; ++i) {
        if (waits[i] == 0) ready[steps[i].target].insert(i);
        for (TextureSlot t : {steps[i].source, steps[i].backdrop})
            if (!t.is_none()) ++to_read[t];
    }
    std::vector<Step> out;
    out.reserve(n);
    TextureSlot current = steps.empty() ? TextureSlot::frame() : steps[0].target;
    while (out.size() < n) {
        auto it = ready.find(current);
        if (it == ready.end() || it->second.empty()) {
            std::pair<bool, std::uint32_t> best{false, std::uint32_t(n)};
            for (const auto& [t, set] : ready) {
                if (set.empty()) continue;
                const std::pair<bool, std::uint32_t> key{to_read[t] == 0, *set.begin()};
                if (key < best || best.second == n) {
                    best = key;
                    current = t;
                }
            }
            it = ready.find(current);
        }
        const std::uint32_t i = *it->second.begin();
        it->second.erase(it->second.begin());
        out.push_back(steps[i]);
        for (TextureSlot t : {steps[i].source, steps[i].backdrop})
            if (!t.is_none()) --to_read[t];
        for (std::uint32_t j : after[i])
            if (--waits[j] == 0) ready[steps[j].target].insert(j);
    }
    steps = std::move(out);
}

}  // namespace platform::vector::gpu_frame
