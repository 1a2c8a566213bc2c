// Replaces the global allocation functions of the test executables that link it, so allocation_counter_t can see them.
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// A count rather than a flag, so counting goes on until the last live counter is destroyed. Atomic
// because allocations may come from several threads.
std::atomic<int> active{0};
std::atomic<size_t> counted{0};
std::atomic<size_t> calls{0};

// Adds the size asked for, before the allocation is tried, so a request that then fails is counted
// too. Frees are not subtracted.
void note(size_t n) {
    if (active.load(std::memory_order_relaxed) > 0) {
        counted.fetch_add(n, std::memory_order_relaxed);
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}

void* allocate_or_null(size_t n) noexcept {
    note(n);
    // malloc(0) may return null, which callers would take for a failure, so an empty request asks
    // for one byte.
    return std::malloc(n ? n : 1);
}

void* allocate(size_t n) {
    note(n);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* allocate_aligned_or_null(size_t n, std::align_val_t a) noexcept {
    note(n);
    void* p = nullptr;
    // posix_memalign refuses alignments below the size of a pointer: where pointers take 8 bytes,
    // 4 is raised to 8.
    const size_t alignment = size_t(a) < sizeof(void*) ? sizeof(void*) : size_t(a);
    return posix_memalign(&p, alignment, n ? n : 1) == 0 ? p : nullptr;
}

void* allocate_aligned(size_t n, std::align_val_t a) {
    // The request is noted in the call, so noting it here as well would count it twice.
    if (void* p = allocate_aligned_or_null(n, a))
        return p;
    throw std::bad_alloc();
}
} // namespace

// The totals are shared by all counters: making a second one while another lives restarts both
// from zero.
allocation_counter_t::allocation_counter_t() {
    counted.store(0);
    calls.store(0);
    active.fetch_add(1);
}
allocation_counter_t::~allocation_counter_t() { active.fetch_sub(1); }
// Bytes requested since the latest counter was made, not bytes still in use.
size_t allocation_counter_t::bytes() const { return counted.load(); }
size_t allocation_counter_t::allocations() const { return calls.load(); }

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
// Every form of delete can use free, since it takes blocks from both malloc and posix_memalign.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
// The engine asks for memory without exceptions too (the in-memory file table).
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
// Called when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Records that start on a cache line (the bullet record) ask for their alignment.
void* operator new(size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned_or_null(n, a); }
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned_or_null(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
