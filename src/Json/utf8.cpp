#include "Json/utf8.h"

namespace {

constexpr std::array<uint16_t, 65536> make_remap_table() {
    std::array<uint16_t, 65536> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = uint16_t(i);
    t[0x92] = 0x27; // right single quote
    t[0x93] = 0x22; // left double quote
    t[0x94] = 0x22; // right double quote
    t[0x97] = 0x2D; // em dash
    return t;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The byte count of the sequence at p (1 to 3) and its code, looking at no more than `left` bytes.
size_t decode_at(const unsigned char* p, size_t left, uint16_t& code) {
    unsigned char b0 = p[0];
    if (b0 >= 0xC0 && b0 <= 0xDF && left >= 2 && is_continuation(p[1])) {
        code = uint16_t((b0 & 0x1F) << 6 | (p[1] & 0x3F));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && is_continuation(p[1]) && is_continuation(p[2])) {
        code = uint16_t((b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        return 3;
    }
    code = b0;
    return 1;
}

} // namespace

constinit const std::array<uint16_t, 65536> utf8_remap_table = make_remap_table();

uint16_t utf8_decode(const char*& cursor) {
    const auto* p = reinterpret_cast<const unsigned char*>(cursor);
    // A NUL is never a continuation byte, so a NUL-terminated text never reads past its end.
    size_t left = p[0] == 0 ? 1 : (p[1] == 0 ? 2 : 3);
    uint16_t code = 0;
    cursor += decode_at(p, left, code);
    return utf8_remap_table[code];
}

uint16_t utf8_decode(const char*& cursor, bool remap) {
    const auto* p = reinterpret_cast<const unsigned char*>(cursor);
    size_t left = p[0] == 0 ? 1 : (p[1] == 0 ? 2 : 3);
    uint16_t code = 0;
    const size_t step = decode_at(p, left, code);
    cursor += step;
    if (step == 1 && p[0] >= 0x80)
        return utf8_invalid;
    return remap ? utf8_remap_table[code] : code;
}

size_t utf8_length(const char* text) {
    size_t n = 0;
    while (*text) {
        utf8_decode(text);
        ++n;
    }
    return n;
}

size_t utf8_length(const char* text, size_t bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    for (size_t i = 0; i < bytes; ++n) {
        uint16_t code;
        i += decode_at(p + i, bytes - i, code);
    }
    return n;
}
