#pragma once
// UTF-16 and UTF-8 text of the Basic Multilingual Plane: one UTF-16 unit per character, at most three
// UTF-8 bytes. The profile keeps the player's name in UTF-16; the GUI shows UTF-8.
#include <cstdint>
#include <string>

// The UTF-8 byte count of a NUL-terminated UTF-16 text (without the NUL); with a destination, also the
// bytes and a NUL. Every unit encodes, surrogates too. A null source gives 0.
int32_t utf16_to_utf8(char* destination, const char16_t* source);
// The UTF-16 unit count of a NUL-terminated UTF-8 text (without the NUL), or -1 for malformed input:
// a continuation byte in lead position, a sequence cut short, a lead byte of four bytes or more, or an
// overlong form (C0 and C1 leads, E0 followed by 80-9F). With a destination the units and a NUL are
// written as far as they go; -1 can then leave a written prefix. A null source gives 0.
int32_t utf8_to_utf16(char16_t* destination, const char* source);

// A UTF-8 string made from UTF-16 text.
class cUtf8String {
public:
    // Empty for an empty or null source; else the text's bytes.
    void AssignUtf16(const char16_t* source);
    const char* c_str() const { return text_.c_str(); }
    int32_t length() const { return int32_t(text_.size()); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// A UTF-16 string made from UTF-8 text or from bytes.
class cWideString {
public:
    // Empty for an empty, null or malformed source (nothing is written then); else the text's units.
    void AssignUtf8(const char* source);
    // Each byte becomes one unit, zero-extended; empty for an empty or null source.
    void AssignBytes(const char* source);
    const char16_t* c_str() const { return text_.c_str(); }
    int32_t length() const { return int32_t(text_.size()); }
    const std::u16string& str() const { return text_; }

private:
    std::u16string text_;
};
