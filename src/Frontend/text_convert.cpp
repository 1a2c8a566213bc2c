#include "Frontend/text_convert.h"

#include <cstring>

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

int32_t utf16_to_utf8(char* out, const char16_t* source) {
    if (!source)
        return 0;
    int32_t count = 0;
    for (const char16_t* p = source; *p; ++p) {
        const uint32_t u = *p;
        if (u < 0x80) {
            if (out)
                out[count] = char(u);
            count += 1;
        } else if (u < 0x800) {
            if (out) {
                out[count] = char(0xC0 | (u >> 6));
                out[count + 1] = char(0x80 | (u & 0x3F));
            }
            count += 2;
        } else {
            if (out) {
                out[count] = char(0xE0 | (u >> 12));
                out[count + 1] = char(0x80 | ((u >> 6) & 0x3F));
                out[count + 2] = char(0x80 | (u & 0x3F));
            }
            count += 3;
        }
    }
    if (out)
        out[count] = 0;
    return count;
}

int32_t utf8_to_utf16(char16_t* out, const char* source) {
    if (!source)
        return 0;
    int32_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    while (*p) {
        const unsigned char b = *p;
        uint32_t unit = 0;
        if (b < 0x80) {
            unit = b;
            p += 1;
        } else if (b < 0xC0) {
            return -1; // a continuation byte where a character starts
        } else if (b < 0xE0) {
            // C0 and C1 would only spell characters below 0x80 again: an overlong NUL could cut a name.
            if (b < 0xC2 || !is_continuation(p[1]))
                return -1;
            unit = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else if (b < 0xF0) {
            // A NUL in either place ends the text inside the sequence: it is cut short.
            if (!is_continuation(p[1]) || !is_continuation(p[2]) || (b == 0xE0 && p[1] < 0xA0))
                return -1;
            unit = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        } else {
            return -1; // four-byte sequences and above: outside the plane
        }
        if (out)
            out[count] = char16_t(unit);
        ++count;
    }
    if (out)
        out[count] = 0;
    return count;
}

void cUtf8String::AssignUtf16(const char16_t* source) {
    const int32_t count = utf16_to_utf8(nullptr, source);
    if (count <= 0) {
        text_.clear();
        return;
    }
    text_.resize(size_t(count));
    utf16_to_utf8(text_.data(), source); // writes the NUL into the string's own terminator
}

void cWideString::AssignUtf8(const char* source) {
    const int32_t count = utf8_to_utf16(nullptr, source);
    if (count <= 0) {
        text_.clear();
        return;
    }
    text_.resize(size_t(count));
    utf8_to_utf16(text_.data(), source);
}

void cWideString::AssignBytes(const char* source) {
    text_.clear();
    if (!source)
        return;
    const size_t n = std::strlen(source);
    text_.resize(n);
    for (size_t i = 0; i < n; ++i)
        text_[i] = char16_t(static_cast<unsigned char>(source[i]));
}
