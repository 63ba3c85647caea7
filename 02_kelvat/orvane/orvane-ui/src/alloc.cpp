// The counting allocator's counters and operations.
#include "orvane_ui/alloc.hpp"

#include <cstdlib>

namespace orvane_ui::alloc {

namespace {

// Counts of the calling thread alone, kept beside the process-wide atomics that every count also
// updates.
struct ThreadCounters {
    std::uint64_t allocations = 0, releases = 0, bytes = 0;
};
struct PerThread {
    ThreadCounters c;
    bool alive = true;
    // Cleared on destruction so that counting after this thread's storage is gone reaches only the
    // process-wide totals.
    ~PerThread() { alive = false; }
};
thread_local PerThread PER_THREAD;

// The calling thread's counters; none once its storage is gone.
ThreadCounters* thread_counters() {
    return PER_THREAD.alive ? &PER_THREAD.c : nullptr;
}

void count(std::uint64_t allocations, std::uint64_t releases, std::uint64_t bytes) {
    ASIGNACIONES.fetch_add(allocations, std::memory_order_relaxed);
    LIBERACIONES.fetch_add(releases, std::memory_order_relaxed);
    BYTES.fetch_add(bytes, std::memory_order_relaxed);
    if (ThreadCounters* h = thread_counters()) {
        h->allocations += allocations;
        h->releases += releases;
        h->bytes += bytes;
    }
}

// Reads one counter through a member pointer; empty once the thread's storage is gone.
std::optional<std::uint64_t> of_thread(std::uint64_t ThreadCounters::*count) {
    if (const ThreadCounters* h = thread_counters()) return h->*count;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> HILO_ASIGNACIONES() {
    return of_thread(&ThreadCounters::allocations);
}

std::optional<std::uint64_t> HILO_LIBERACIONES() {
    return of_thread(&ThreadCounters::releases);
}

std::optional<std::uint64_t> HILO_BYTES() {
    return of_thread(&ThreadCounters::bytes);
}

void* ContadorAlloc::allocate(std::size_t size) {
    // Counted before the call, so an allocation that fails is counted too.
    count(1, 0, size);
    return std::malloc(size);
}

void* ContadorAlloc::allocate_zeroed(std::size_t size) {
    count(1, 0, size);
    return std::calloc(1, size);
}

void* ContadorAlloc::reallocate(void* p, std::size_t old_size, std::size_t new_size) {
    // A resize counts as one allocation and adds only the growth: 100 to 160 bytes adds 60, and a
    // shrink adds none.
    count(1, 0, new_size > old_size ? new_size - old_size : 0);
    return std::realloc(p, new_size);
}

void ContadorAlloc::release(void* p) {
    // Bytes are never taken back, so the byte counts are totals allocated, not bytes in use.
    count(0, 1, 0);
    std::free(p);
}

}  // namespace orvane_ui::alloc
