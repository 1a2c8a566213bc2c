#pragma once
// The 32-bit name hash that identifies every class, property, entity, message, key and file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct stringhash {
    uint32_t value = 0;

    constexpr stringhash() = default;
    constexpr explicit stringhash(uint32_t v) : value(v) {}
    // The hash of a NUL-terminated text; null gives 0. Each byte counts as a signed char.
    constexpr stringhash(const char* text) : value(0) {
        if (!text)
            return;
        for (; *text; ++text)
            value = (value + uint32_t(int32_t(static_cast<signed char>(*text)))) * 65599u;
    }

    friend constexpr bool operator==(stringhash a, stringhash b) { return a.value == b.value; }
    friend constexpr auto operator<=>(stringhash a, stringhash b) { return a.value <=> b.value; }
};

// The hash of a string object up to its first NUL.
inline stringhash hash_string(const std::string& text) { return stringhash(text.c_str()); }

// Compile-time form over all N bytes of a literal, its NUL included; equal to the run-time form.
constexpr uint32_t literal_hash(const char* text, size_t bytes) {
    uint32_t h = 0;
    for (size_t i = 0; i < bytes; ++i)
        h = h * 65599u + uint32_t(int32_t(static_cast<signed char>(text[i])));
    return h;
}
template <size_t N>
consteval stringhash name_hash(const char (&text)[N]) {
    return stringhash(literal_hash(text, N));
}

// A keyword-table row: the hash of a literal and a value.
struct hashed_keyword_t {
    stringhash hash;
    int32_t value;
};
template <size_t N>
constexpr hashed_keyword_t hashed_keyword(const char (&text)[N], const int32_t& value) {
    return {stringhash(literal_hash(text, N)), value};
}

template <>
struct std::hash<stringhash> {
    size_t operator()(stringhash h) const noexcept { return h.value; }
};
