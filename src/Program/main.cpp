// The program `kelodrav`. Ctrl-C and SIGTERM end it through its normal shut-down.
//
// Every allocation of the process through operator new goes through the allocation functions below,
// which count them and the bytes held for the frame census (a steady stage frame allocates nothing;
// the heap's peak); they are the program's own, so the test executables that count allocations
// themselves keep theirs.
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "Platform/System/shown_text.h"
#include "Platform/Window/window.h"
#include "Program/command_line.h"
#include "Program/content_folder.h"
#include "Program/frame_census.h"
#include "Program/program_entry.h"
#include "Program/program_options.h"

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> held_bytes{0};
std::atomic<uint64_t> peak_bytes{0};

uint64_t allocations_so_far() { return allocations.load(std::memory_order_relaxed); }
uint64_t heap_peak() { return peak_bytes.load(std::memory_order_relaxed); }

// Counts an allocation of the malloc family and the bytes it holds; p as given.
void* counted(void* p) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (p) {
        const uint64_t size = malloc_usable_size(p);
        const uint64_t held = held_bytes.fetch_add(size, std::memory_order_relaxed) + size;
        uint64_t peak = peak_bytes.load(std::memory_order_relaxed);
        while (held > peak && !peak_bytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
        }
    }
    return p;
}

void* allocate_or_null(size_t n) noexcept { return counted(std::malloc(n ? n : 1)); }

// Records that ask for more than malloc's alignment (a bullet record starts on a cache line).
void* allocate_aligned_or_null(size_t n, std::align_val_t a) noexcept {
    void* p = nullptr;
    const size_t alignment = size_t(a) < sizeof(void*) ? sizeof(void*) : size_t(a);
    if (posix_memalign(&p, alignment, n ? n : 1) != 0)
        p = nullptr;
    return counted(p);
}

void* allocate(size_t n) {
    if (void* p = allocate_or_null(n))
        return p;
    throw std::bad_alloc();
}

void* allocate_aligned(size_t n, std::align_val_t a) {
    if (void* p = allocate_aligned_or_null(n, a))
        return p;
    throw std::bad_alloc();
}

void release(void* p) noexcept {
    if (!p)
        return;
    held_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate_or_null(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void* operator new(size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned_or_null(n, a); }
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate_aligned_or_null(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

int main(int argc, char** argv) {
    // Asked for help or given an option it does not know, the program starts nothing: no guard, no
    // window, no file written.
    const program_options_t options = read_program_options(argc, argv);
    switch (options.request) {
    case program_request::run:
        break;
    case program_request::help:
        std::fputs(program_usage(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case program_request::unknown_option:
        std::fprintf(stderr, "kelodrav: unknown option '%s' (kelodrav --help lists the command line)\n",
                     options.option.c_str());
        return 2;
    case program_request::missing_folder:
        std::fprintf(stderr, "kelodrav: %s needs a content folder after it\n", options.option.c_str());
        return 2;
    case program_request::two_folders:
        std::fprintf(stderr, "kelodrav: one content folder plays; \"%s\" and \"%s\" were given\n",
                     platform::shown_text(*options.content_folder, 200).c_str(),
                     platform::shown_text(options.option, 200).c_str());
        return 2;
    }
    // The content the player named, the working folder's or the installed default content; a folder
    // that holds none, and no content anywhere, is told in one line.
    std::error_code error;
    const std::string start = std::filesystem::current_path(error).string();
    if (error) {
        std::fprintf(stderr, "kelodrav: the working folder cannot be read: %s\n", error.message().c_str());
        return 2;
    }
    const content_choice_t content = choose_content(options.content_folder, start, installed_content_folder());
    std::string why = content.error;
    if (why.empty())
        enter_content_folder(content, start, why);
    if (!why.empty()) {
        std::fprintf(stderr, "kelodrav: %s\n", why.c_str());
        return 2;
    }
    if (!options.display.empty())
        setenv("KELODRAV_DISPLAY", options.display.c_str(), 1);

    allocation_count = allocations_so_far;
    heap_peak_bytes = heap_peak;
    platform::install_quit_signal_handlers();
    std::vector<const char*> switches{argv[0]};
    for (const std::string& s : options.switches)
        switches.push_back(s.c_str());
    return WinMain(join_arguments(int(switches.size()), switches.data()));
}
