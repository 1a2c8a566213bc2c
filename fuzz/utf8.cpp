// The text converters: the bytes up to the first NUL as UTF-8, and the bytes in pairs (little-endian, up
// to the first 0 unit) as UTF-16. Counting and writing agree, the assigning strings hold what was
// counted, and what is accepted converts back to the same text.
#include <string>
#include <vector>

#include "Frontend/text_convert.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size); // c_str() ends at the first NUL
    const char* utf8 = bytes.c_str();
    const int32_t units = utf8_to_utf16(nullptr, utf8);
    cWideString wide;
    wide.AssignUtf8(utf8);
    if (units < -1 || wide.length() != (units < 0 ? 0 : units))
        __builtin_trap();
    if (units >= 0) {
        std::u16string written(size_t(units) + 1, u'?');
        if (utf8_to_utf16(written.data(), utf8) != units || written[size_t(units)] != 0 ||
            written.compare(0, size_t(units), wide.str()) != 0)
            __builtin_trap();
        cUtf8String back;
        back.AssignUtf16(wide.c_str());
        if (back.str() != utf8)
            __builtin_trap();
    }

    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = char16_t(data[i] | data[i + 1] << 8);
        if (unit == 0)
            break;
        text += unit;
    }
    const int32_t length = utf16_to_utf8(nullptr, text.c_str());
    std::string encoded(size_t(length) + 1, '?');
    if (utf16_to_utf8(encoded.data(), text.c_str()) != length || encoded[size_t(length)] != 0)
        __builtin_trap();
    encoded.resize(size_t(length));
    cWideString decoded;
    decoded.AssignUtf8(encoded.c_str());
    if (decoded.str() != text)
        __builtin_trap();
    return 0;
}
