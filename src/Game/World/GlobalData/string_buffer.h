#pragma once
// string_buffer_t: the small growable character buffer in which presence texts and platform strings are
// passed. data holds the text and its terminating NUL in capacity bytes; length counts the characters
// before the NUL. A new buffer holds no array (c_str gives ""). Sizes beyond the 32-bit capacity throw
// std::length_error, as a standard container does.
#include <cstdint>

struct string_buffer_t {
    string_buffer_t() = default;
    string_buffer_t(const string_buffer_t&) = delete;
    string_buffer_t& operator=(const string_buffer_t&) = delete;
    ~string_buffer_t() { delete[] data; }

    // Room for n characters and the NUL; the text is kept.
    void reserve(uint64_t n) { reserve_keep(n, true); }
    // As reserve; with keep false a new array starts empty (the old text is dropped).
    void reserve_keep(uint64_t n, bool keep);
    // Null or empty s changes nothing. s may lie inside this buffer's own text.
    void append(const char* s);
    // 0 changes nothing.
    void push_char(char c);
    // Null or empty s empties the text and keeps the array; otherwise the text becomes s.
    void assign(const char* s);
    void clear();

    const char* c_str() const { return data ? data : ""; }

    char* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};
