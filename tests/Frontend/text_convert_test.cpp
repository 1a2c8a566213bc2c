/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions, by calling utf16_to_utf8 and
 * utf8_to_utf16 directly and through cUtf8String and cWideString. The direct calls take two steps:
 * a null destination only counts, then a buffer with one unit more takes the text and its
 * terminator. The decoding table feeds each accepted text back through the encoder, so the two
 * directions have to agree, while malformed input has to give -1 and an empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "Frontend/text_convert.h"

namespace {

// The buffer starts out filled with 0x7F, so a terminator the converter failed to write shows up
// instead of being hidden by a zeroed buffer.
std::string utf8_of(const std::u16string& text) {
    const int32_t n = utf16_to_utf8(nullptr, text.c_str());
    std::string out(size_t(n) + 1, '\x7F');
    EXPECT_EQ(utf16_to_utf8(out.data(), text.c_str()), n);
    EXPECT_EQ(out[size_t(n)], '\0');
    out.resize(size_t(n));
    return out;
}

TEST(TextConvert, EncodesEachUnitInOneToThreeBytes) {
    // The pairs sit on both sides of each change of length: 0x7F takes one byte and 0x80 two,
    // 0x7FF takes two and 0x800 three.
    const struct {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"abc", "abc"},
        {u"", ""},
        {u"\u007F", "\x7F"},
        {u"\u0080", "\xC2\x80"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF", "\xDF\xBF"},
        {u"\u0800", "\xE0\xA0\x80"},
        {u"\u7FFF", "\xE7\xBF\xBF"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        {std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"}, // a surrogate like any unit
        {u"K\u00F6\u20AC!", "K\xC3\xB6\xE2\x82\xAC!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_of(c.text), c.bytes);
        cUtf8String s;
        s.AssignUtf16(c.text.c_str());
        EXPECT_EQ(s.str(), c.bytes);
        EXPECT_EQ(s.length(), int32_t(c.bytes.size()));
    }
    EXPECT_EQ(utf16_to_utf8(nullptr, nullptr), 0);
    cUtf8String s;
    s.AssignUtf16(u"x");
    // Assigning null after "x" has to empty the string, not keep the old text.
    s.AssignUtf16(nullptr);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(TextConvert, DecodesAndRefusesMalformedInput) {
    const struct {
        std::string bytes;
        std::u16string text; // unused when malformed
        bool malformed;
    } cases[] = {
        {"abc", u"abc", false},
        {"", u"", false},
        {"\xE2\x82\xAC", u"\u20AC", false},
        {"\xC2\x80\xDF\xBF", u"\u0080\u07FF", false},
        {"\xE0\xA0\x80", u"\u0800", false},
        {"\xED\xA0\x80", std::u16string(1, char16_t(0xD800)), false},
        {"\xEF\xBF\xBF", u"\uFFFF", false},
        {"\x80", u"", true},         // a lone continuation byte
        {"a\xBF", u"", true},
        {"\xC3", u"", true},         // cut short by the end
        {"\xC3z", u"", true},
        {"\xE2\x82", u"", true},
        {"\xE2z\xAC", u"", true},
        {"\xF0\x9F\x98\x80", u"", true}, // four bytes: outside the plane
        {"\xF8", u"", true},
        {"\xFF", u"", true},
        {"\xC0\x80", u"", true},     // an overlong NUL would cut a name
        {"\xC1\xBF", u"", true},
        {"\xE0\x80\x80", u"", true},
        {"\xE0\x9F\xBF", u"", true},
        {"ok\xE0\x80\x80ok", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const int32_t n = utf8_to_utf16(nullptr, c.bytes.c_str());
        cWideString w;
        // The first assignment leaves text behind, so a refused one is seen to clear the string
        // rather than keep "previous".
        w.AssignUtf8("previous");
        w.AssignUtf8(c.bytes.c_str());
        if (c.malformed) {
            EXPECT_EQ(n, -1);
            EXPECT_EQ(w.length(), 0);
            continue;
        }
        ASSERT_EQ(n, int32_t(c.text.size()));
        std::u16string out(size_t(n) + 1, u'?');
        EXPECT_EQ(utf8_to_utf16(out.data(), c.bytes.c_str()), n);
        EXPECT_EQ(out[size_t(n)], u'\0');
        out.resize(size_t(n));
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(w.str(), c.text);
        EXPECT_EQ(utf8_of(c.text), c.bytes) << "round trip";
    }
    EXPECT_EQ(utf8_to_utf16(nullptr, nullptr), 0);
}

TEST(TextConvert, AssignBytesWidensEachByte) {
    cWideString w;
    // Bytes from 0x80 up must widen as unsigned: 0xE9 becomes 0x00E9, where a sign-extended char
    // would give 0xFFE9.
    w.AssignBytes("A\xE9\xFF");
    EXPECT_EQ(w.str(), (std::u16string{u'A', char16_t(0xE9), char16_t(0xFF)}));
    w.AssignBytes("");
    EXPECT_EQ(w.length(), 0);
    w.AssignBytes("z");
    w.AssignBytes(nullptr);
    EXPECT_EQ(w.length(), 0);
    EXPECT_EQ(w.c_str()[0], u'\0');
}

} // namespace
