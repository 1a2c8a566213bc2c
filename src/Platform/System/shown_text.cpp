/*
 * Escapes byte by byte, so limit counts input bytes: a line feed takes one of them and shows as
 * four characters, \x0a.
 */
#include "Platform/System/shown_text.h"

namespace platform {

std::string shown_text(std::string_view bytes, size_t limit) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    const std::string_view head = bytes.substr(0, limit);
    for (const char ch : head) {
        // Where char is signed, bytes from 0x80 up would otherwise index hex with a negative
        // number.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            text += ch;
        } else {
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 0xF];
        }
    }
    if (head.size() < bytes.size())
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

} // namespace platform
