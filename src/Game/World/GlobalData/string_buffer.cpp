#include "Game/World/GlobalData/string_buffer.h"

#include <cstring>
#include <stdexcept>

namespace {

// The array size for n characters and the NUL, within the 32-bit capacity.
uint32_t array_size(uint64_t n) {
    if (n >= UINT32_MAX)
        throw std::length_error("string_buffer_t: text longer than its capacity can count");
    return uint32_t(n + 1);
}

} // namespace

void string_buffer_t::reserve_keep(uint64_t n, bool keep) {
    const uint32_t size = array_size(n);
    if (capacity >= size)
        return;
    char* grown = new char[size];
    if (keep && length > 0) {
        std::memcpy(grown, data, length + 1);
    } else {
        grown[0] = '\0';
        length = 0;
    }
    delete[] data;
    data = grown;
    capacity = size;
}

void string_buffer_t::append(const char* s) {
    if (!s || !*s)
        return;
    const size_t added = std::strlen(s);
    const uint32_t size = array_size(uint64_t(length) + added);
    if (capacity < size) {
        // s may be this buffer's own text: it is copied before the old array goes.
        char* grown = new char[size];
        if (length > 0)
            std::memcpy(grown, data, length);
        std::memcpy(grown + length, s, added);
        delete[] data;
        data = grown;
        capacity = size;
    } else {
        std::memmove(data + length, s, added);
    }
    length += uint32_t(added);
    data[length] = '\0';
}

void string_buffer_t::push_char(char c) {
    if (c == '\0')
        return;
    reserve(uint64_t(length) + 1);
    data[length++] = c;
    data[length] = '\0';
}

void string_buffer_t::assign(const char* s) {
    if (!s || !*s) {
        clear();
        return;
    }
    const size_t n = std::strlen(s);
    const uint32_t size = array_size(n);
    if (capacity < size) {
        // Nothing of the old text is needed, and s cannot lie in an array too small for it.
        char* grown = new char[size];
        delete[] data;
        data = grown;
        capacity = size;
    }
    std::memmove(data, s, n);
    length = uint32_t(n);
    data[length] = '\0';
}

void string_buffer_t::clear() {
    length = 0;
    if (data)
        data[0] = '\0';
}
