// The program `kelodrav`. Ctrl-C and SIGTERM end it through its normal shut-down.
//
// Every allocation of the process goes through the allocation functions below, which count them for
// the frame census (a steady stage frame allocates nothing); they are the program's own, so the test
// executables that count allocations themselves keep theirs.
#include <atomic>
#include <cstdlib>
#include <new>

#include "Platform/Window/window.h"
#include "Program/command_line.h"
#include "Program/frame_census.h"
#include "Program/program_entry.h"

namespace {

std::atomic<uint64_t> allocations{0};

uint64_t allocations_so_far() { return allocations.load(std::memory_order_relaxed); }

void* allocate_or_null(size_t n) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}

void* allocate(size_t n) {
    if (void* p = allocate_or_null(n))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

int main(int argc, char** argv) {
    allocation_count = allocations_so_far;
    platform::install_quit_signal_handlers();
    return WinMain(join_arguments(argc, argv));
}
