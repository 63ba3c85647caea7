#pragma once
// The counters and measurements the performance report reads.
#include <atomic>
#include <cstdint>

namespace orvane_ui::eventloop::perf {

// Frames presented again without a new scene; frames skipped because the window is covered.
inline std::atomic<std::uint64_t> RETENIDOS{0};
inline std::atomic<std::uint64_t> OCLUIDOS{0};

}  // namespace orvane_ui::eventloop::perf
