#pragma once
// The bytes the C heap holds now (malloc's, not only operator new's), for tests that check a library
// written in C keeps what it allocated from one call to the next: through the sanitizer's allocator in
// a sanitizer build, else through glibc's statistics.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtime has it (GCC ships no header of it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
inline size_t heap_bytes_held() { return __sanitizer_get_current_allocated_bytes(); }
#else
#include <malloc.h>
inline size_t heap_bytes_held() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#endif
