/*
 * Routes scalar operator new through a per-thread depth counter: above zero, requests on that
 * thread are counted and refused, giving null or std::bad_alloc.
 */
#include "starved_allocations.h"

#include <cstdlib>
#include <new>

namespace {
thread_local int starving = 0;
thread_local int refused = 0;

void* allocate(std::size_t size) noexcept {
    if (starving > 0) {
        ++refused;
        return nullptr;
    }
    // malloc(0) may return null, which would read as a failed allocation.
    return std::malloc(size ? size : 1);
}
}  // namespace

StarvedAllocations::StarvedAllocations() {
    // A nested scope adds to the outer one's count instead of clearing it.
    if (starving++ == 0) refused = 0;
}

StarvedAllocations::~StarvedAllocations() { --starving; }

int StarvedAllocations::failed() { return refused; }

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
