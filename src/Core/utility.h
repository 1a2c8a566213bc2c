#pragma once
// Small process-wide helpers: temporary formatted texts, powers of two, debug output.
#include <cstdint>

// Formats into the next of four rotating 1024-byte buffers; a longer text is cut to 1023 bytes.
// The result stays valid until four further calls.
const char* format_to_temp(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Smallest power of two >= n; 1 for n <= 1; 0 when none fits in 32 bits (n > 2^31).
uint32_t next_power_of_two(uint32_t n);

bool platform_query_false();

// Diagnostic text goes nowhere.
void debug_print(const char* text);
