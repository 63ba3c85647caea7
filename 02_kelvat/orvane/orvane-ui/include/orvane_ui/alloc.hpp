#pragma once
// The counting allocator: allocations, releases and bytes, process-wide and per thread. The
// performance report reads them when the allocator is installed as the process allocator
// (the ORVANE_PERF_ALLOC build option); otherwise they stay 0.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvane_ui::alloc {

inline std::atomic<std::uint64_t> ASIGNACIONES{0};
inline std::atomic<std::uint64_t> LIBERACIONES{0};
inline std::atomic<std::uint64_t> BYTES{0};

// The calling thread's counts; none once the thread's storage is gone (a thread's last
// releases, during its teardown, are counted process-wide only).
std::optional<std::uint64_t> HILO_ASIGNACIONES();
std::optional<std::uint64_t> HILO_LIBERACIONES();
std::optional<std::uint64_t> HILO_BYTES();

// Over the process heap with its alignment; each operation counts before it acts.
struct ContadorAlloc {
    static void* allocate(std::size_t size);
    static void* allocate_zeroed(std::size_t size);
    static void* reallocate(void* p, std::size_t old_size, std::size_t new_size);
    static void release(void* p);
};

}  // namespace orvane_ui::alloc
