#include <gtest/gtest.h>

#include <cstring>

#include "Json/utf8.h"

TEST(Utf8, DecodesOneCharacterPerStep) {
    struct {
        const char* bytes;
        uint16_t code;
        int advance;
    } cases[] = {
        {"A", 0x41, 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xC3" "A", 0xC3, 1},          // lead byte without continuation
        {"\xE2\x80\x99", 0x2019, 3},
        {"\xE2\x80", 0xE2, 1},           // three-byte lead cut by the end
        {"\xC2\x92", 0x27, 2},           // remapped to an apostrophe
        {"\xF0\x9F\x98\x80", 0xF0, 1},   // four-byte sequences are not decoded
        {"\x80", 0x80, 1},               // stray continuation byte
        {"\xC2\x93", 0x22, 2},
        {"\xC2\x94", 0x22, 2},
        {"\xC2\x97", 0x2D, 2},
    };
    for (const auto& c : cases) {
        const char* cursor = c.bytes;
        EXPECT_EQ(utf8_decode(cursor), c.code) << c.bytes;
        EXPECT_EQ(cursor - c.bytes, c.advance) << c.bytes;
    }
}

TEST(Utf8, LengthCountsDecodeSteps) {
    EXPECT_EQ(utf8_length("abc\xC3\xA9"), 4u);
    EXPECT_EQ(utf8_length(""), 0u);
    const char bounded[] = "\xE2\x80\x99x";
    EXPECT_EQ(utf8_length(bounded, 2), 2u); // a sequence cut by the byte count steps byte by byte
    EXPECT_EQ(utf8_length(bounded, std::strlen(bounded)), 2u);
    EXPECT_EQ(utf8_remap(0x92), 0x27);
    EXPECT_EQ(utf8_remap(0x1234), 0x1234);
}

TEST(Utf8, FlaggedDecodeMarksBytesThatStartNoSequence) {
    struct {
        const char* bytes;
        uint16_t remapped, plain;
        int advance;
    } cases[] = {
        {"A", 0x41, 0x41, 1},
        {"\xC3\xA9", 0xE9, 0xE9, 2},
        {"\xE2\x80\x99", 0x2019, 0x2019, 3},
        {"\xC2\x92", 0x27, 0x92, 2},     // the remap table only with the flag
        {"\xC2\x97", 0x2D, 0x97, 2},
        {"\x92", 0xFFFF, 0xFFFF, 1},     // stray continuation byte, never remapped
        {"\xC3" "A", 0xFFFF, 0xFFFF, 1}, // lead byte without its continuation
        {"\xE2\x80", 0xFFFF, 0xFFFF, 1}, // cut by the end of the text
        {"\xE2\x80" "A", 0xFFFF, 0xFFFF, 1},
        {"\xF0\x9F\x98\x80", 0xFFFF, 0xFFFF, 1},
        {"\xFF", 0xFFFF, 0xFFFF, 1},
    };
    for (const auto& c : cases)
        for (bool remap : {true, false}) {
            const char* cursor = c.bytes;
            EXPECT_EQ(utf8_decode(cursor, remap), remap ? c.remapped : c.plain) << c.bytes << " remap " << remap;
            EXPECT_EQ(cursor - c.bytes, c.advance) << c.bytes;
        }
    // The old decoder keeps its answer for its callers.
    const char* cursor = "\x92";
    EXPECT_EQ(utf8_decode(cursor), 0x27);
}
