/*
 * Formats short texts into a ring of shared buffers and rounds numbers up to a power of two.
 */
#include "Core/utility.h"

#include <cstdarg>
#include <cstdio>

namespace {
char temp_buffers[4][1024];
int temp_index = 0;
} // namespace

const char* format_to_temp(const char* format, ...) {
    // A returned text stays intact for three more calls; the fourth reuses its buffer.
    temp_index = (temp_index + 1) % 4;
    char* out = temp_buffers[temp_index];
    va_list args;
    va_start(args, format);
    // Longer results are cut to 1023 characters and still terminated.
    vsnprintf(out, sizeof temp_buffers[0], format, args);
    va_end(args);
    return out;
}

uint32_t next_power_of_two(uint32_t n) {
    if (n > 0x80000000u)
        return 0; // doubling past 2^31 wraps to 0 and would never reach n
    // Starting at 1 means 0 and 1 both give 1, while 5 gives 8.
    uint32_t r = 1;
    while (r < n)
        r += r;
    return r;
}

bool platform_query_false() { return false; }

void debug_print(const char*) {}
