// Makes the counting allocator the program's allocator (ORVANE_PERF_ALLOC builds only), so that
// the performance report shows allocations per frame and per phase.
#include <cstdlib>
#include <new>

#include "orvane_ui/alloc.hpp"

namespace {

void* request(std::size_t n) {
    if (n == 0) n = 1;
    if (void* p = orvane_ui::alloc::ContadorAlloc::allocate(n)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
    return request(n);
}
void* operator new[](std::size_t n) {
    return request(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return orvane_ui::alloc::ContadorAlloc::allocate(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return orvane_ui::alloc::ContadorAlloc::allocate(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept {
    if (p) orvane_ui::alloc::ContadorAlloc::release(p);
}
void operator delete[](void* p) noexcept {
    if (p) orvane_ui::alloc::ContadorAlloc::release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (p) orvane_ui::alloc::ContadorAlloc::release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    if (p) orvane_ui::alloc::ContadorAlloc::release(p);
}
