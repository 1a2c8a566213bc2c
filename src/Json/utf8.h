#pragma once
// UTF-8 stepping for text drawing and text positions: one- to three-byte sequences, then a remap of the
// decoded code through a fixed table (typographic quotes and dashes from old code pages become ASCII).
#include <array>
#include <cstddef>
#include <cstdint>

extern const std::array<uint16_t, 65536> utf8_remap_table;

// Decodes one character at the cursor and moves the cursor past it. Malformed input steps one byte.
uint16_t utf8_decode(const char*& cursor);
// The drawing form: the same sequences, but a byte that starts no complete sequence (a stray
// continuation byte, a lead byte without its continuation bytes, 0xF0 to 0xFF) steps one byte and gives
// utf8_invalid; the remap table applies only when asked.
constexpr uint16_t utf8_invalid = 0xFFFF;
uint16_t utf8_decode(const char*& cursor, bool remap);
// The number of decode steps up to the NUL.
size_t utf8_length(const char* text);
// The number of decode steps over the given bytes (never reads past them).
size_t utf8_length(const char* text, size_t bytes);
inline uint16_t utf8_remap(uint16_t code) { return utf8_remap_table[code]; }
