// The counting allocator's counters and operations.
#include "orvane_ui/alloc.hpp"

#include <cstdlib>

namespace orvane_ui::alloc {

namespace {

struct Hilo {
    ContadorHilo c;
    bool vivo = true;
    ~Hilo() { vivo = false; }
};
thread_local Hilo HILO;

void contar(std::uint64_t asignaciones, std::uint64_t liberaciones, std::uint64_t bytes) {
    ASIGNACIONES.fetch_add(asignaciones, std::memory_order_relaxed);
    LIBERACIONES.fetch_add(liberaciones, std::memory_order_relaxed);
    BYTES.fetch_add(bytes, std::memory_order_relaxed);
    if (ContadorHilo* h = contador_hilo()) {
        h->asignaciones += asignaciones;
        h->liberaciones += liberaciones;
        h->bytes += bytes;
    }
}

}  // namespace

ContadorHilo* contador_hilo() {
    return HILO.vivo ? &HILO.c : nullptr;
}

void* ContadorAlloc::allocate(std::size_t size) {
    contar(1, 0, size);
    return std::malloc(size);
}

void* ContadorAlloc::allocate_zeroed(std::size_t size) {
    contar(1, 0, size);
    return std::calloc(1, size);
}

void* ContadorAlloc::reallocate(void* p, std::size_t old_size, std::size_t new_size) {
    contar(1, 0, new_size > old_size ? new_size - old_size : 0);
    return std::realloc(p, new_size);
}

void ContadorAlloc::release(void* p) {
    contar(0, 1, 0);
    std::free(p);
}

}  // namespace orvane_ui::alloc
