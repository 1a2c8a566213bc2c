/*
 * Pins down the lenient JSON dialect that json_parse_text reads: what it accepts, what tree comes
 * out and how a failure is reported. Most tests run a table of short texts through the parser and
 * compare one result per row. Errors come in two forms, a plain string, and a json_text_error_t
 * with message, byte offset, wording for authors, line and column. The expected messages are
 * compared exactly, so a change of wording or position in the parser shows up here.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>

#include "Json/json_text.h"

namespace {

struct parse_case {
    const char* name;
    std::string text;
    bool ok;
    const char* error; // exact message on failure, or null to skip the check
};

// n counts only the bytes between the quotes, which is what the length limit applies to.
std::string quoted(size_t n) { return "{\"s\":\"" + std::string(n, 'a') + "\"}"; }

} // namespace

// Commas between members may be missing or repeated, but a list needs an element after its comma.
// Once the root object is closed, one more token is scanned: 12 passes and the words behind it are
// not looked at, while @ or a misspelt null still fails the parse.
TEST(JsonText, AcceptsAndRejectsDocuments) {
    // In "token 6 [7: -1]" the numbers are the position in characters, the position in bytes and
    // their difference: the accented letter takes two bytes, so the @ is character 6 at byte 7. A
    // token that scans but does not fit is already passed, so "[1]" reports 1, while a character
    // that starts no token is reported where it stands.
    const parse_case cases[] = {
        {"empty object", "{}", true, nullptr},
        {"empty text", "", false, "unexpected token 0 [0: +0] next 10 chars: "},
        {"top-level array", "[1]", false, "unexpected token 1 [1: +0] next 10 chars: 1]"},
        {"no braces", "abc", false, "unexpected token 0 [0: +0] next 10 chars: abc"},
        {"no commas", "{\"a\":1 \"b\":2}", true, nullptr},
        {"several commas", "{\"a\":1,,,\"b\":2}", true, nullptr},
        {"trailing comma in object", "{\"a\":1,}", true, nullptr},
        {"trailing comma in array", "{\"a\":[1,]}", false, "unexpected token 9 [9, +0]"},
        {"text after the brace", "{} 12 anything", true, nullptr},
        {"unscannable after the brace", "{} @", false, "unexpected token 3 [3: +0] next 10 chars: @"},
        {"bad word after the brace", "{} nope", false, "null value expected"},
        {"not null as value", "{\"a\":nul}", false, "null value expected"},
        {"not null in array", "{\"a\":[1,nil,2]}", false, "null value expected"},
        {"not true", "{\"a\":tru}", false, "true value expected"},
        {"not false", "{\"a\":fals}", false, "false value expected"},
        {"bad array element", "{\"a\":[1,@]}", false, "unexpected token 8 [8: +0] next 10 chars: @]}"},
        {"missing colon", "{\"a\" 1}", false, "unexpected token 6 [6: +0] next 10 chars: }"},
        {"value expected", "{\"a\": ]}", false, "unexpected token 7 [7, +0]"},
        {"key not a string", "{1:2}", false, nullptr},
        {"unclosed object", "{\"a\":1", false, nullptr},
        {"unclosed single quote", "{\"a\":'abc}", false, "this->text_size>act_index"},
        {"unclosed double quote ends the string", "{\"a\":\"abc", false, nullptr},
        {"string of 16382 bytes", quoted(16382), true, nullptr},
        {"string of 16383 bytes", quoted(16383), false, "this->text_size>act_index"},
        {"single-quoted of 16382 bytes", "{\"s\":'" + std::string(16382, 'a') + "'}", true, nullptr},
        {"single-quoted of 16383 bytes", "{\"s\":'" + std::string(16383, 'a') + "'}", false,
         "this->text_size>act_index"},
        {"position counts characters", "{\"\xC3\xA9\": @}", false, "unexpected token 6 [7: -1] next 10 chars: @}"},
        {"byte-order mark", "\xEF\xBB\xBF{}", true, nullptr},
        {"stops at NUL", std::string("{}\0@", 4), true, nullptr},
        {"nesting of 256", std::string(255, '[').insert(0, "{\"a\":") + std::string(255, ']') + "}", true, nullptr},
        {"nesting of 257", std::string(256, '[').insert(0, "{\"a\":") + std::string(256, ']') + "}", false,
         "nesting deeper than 256"},
    };
    // Both quote styles hold up to 16382 bytes, and one byte more gives the same message as a
    // single quote that is never closed. Nesting counts the root object, so 255 lists inside it
    // reach the limit of 256.
    for (const parse_case& c : cases) {
        std::string error;
        auto doc = json_parse_text(c.text, &error);
        EXPECT_EQ(doc != nullptr, c.ok) << c.name << ": " << error;
        if (!c.ok && c.error) {
            EXPECT_EQ(error, c.error) << c.name;
        }
    }
}

TEST(JsonText, TellsTheByteWhereItStopped) {
    // Offsets count bytes from 0. A token that scans but does not fit gives the byte after it: in
    // {"a" 1} the number is byte 5 and the offset 6, and the three bytes of the mark make that 9.
    // An unclosed single quote also gives the byte after the quote, a misspelt word its first
    // byte.
    const struct {
        std::string text;
        size_t offset;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"{\"a\" 1}", 6},              // the token where the colon should be
        {"{\"a\":tru}", 5},             // the start of the word
        {"{\"a\":[1,@]}", 8},
        {"\xEF\xBB\xBF{\"a\" 1}", 9},   // the mark counts
        {"{\"\xC3\xA9\": @}", 7},        // bytes, where the message counts characters
        {"{\"a\":'abc}", 6},            // the unclosed text
    };
    for (const auto& c : cases) {
        json_text_error_t error;
        EXPECT_EQ(json_parse_text(c.text, error), nullptr) << c.text;
        EXPECT_EQ(error.offset, c.offset) << c.text;
        std::string message;
        // The same text goes through the string overload too, since both forms must carry the same
        // message.
        json_parse_text(c.text, &message);
        EXPECT_EQ(error.message, message) << c.text;
    }
    // A parse that succeeds leaves the error alone.
    json_text_error_t error{"earlier", 42};
    EXPECT_NE(json_parse_text("{\"a\": 1}", error), nullptr);
    EXPECT_EQ(error.offset, 42u);
}

// For authors the fault is told in words, at the line and column (characters, from 1) of the token at fault.
TEST(JsonText, TellsTheFaultInWordsWithItsLineAndColumn) {
    // Each round opens one object with 5 bytes, so the 257th brace is at byte 5 * 256 = 1280,
    // which is column 1281. The parse stops there, before the missing closing braces matter.
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += "{\"a\":";
    // Line and column give the start of the token, where the byte offset may lie behind it: in the
    // colon case two spaces, the quoted key and one more space put the number at column 7. When
    // the text runs out, the position is its end, so a final line feed leads to column 1 of the
    // next line.
    const struct {
        std::string text;
        size_t line, column;
        const char* what;
    } cases[] = {
        {"", 1, 1, "no document: the text is blank or only comments"},
        {" \n // note\n", 3, 1, "no document: the text is blank or only comments"},
        {"abc", 1, 1, "unexpected character 'a'"},
        {"[1]", 1, 1, "expected '{' to open the document, found '['"},
        {"{\n  \"a\" 1}", 2, 7, "expected ':' after a key, found a number"},
        {"{\"a\":tru}", 1, 6, "expected the word true"},
        {"{\"a\":[1,@]}", 1, 9, "unexpected character '@'"},
        {"{\"a\":[1 2]}", 1, 9, "expected ']' or ',' in a list, found a number"},
        {"{\"a\": }", 1, 7, "expected a value, found '}'"},
        {"{\"a\": 1, 2}", 1, 10, "expected a key in double quotes or '}', found a number"},
        {"{\"a\": {\"b\": 1}\n", 2, 1, "the text ends inside an object: a '}' is missing"},
        {"\xEF\xBB\xBF{\"\xC3\xA9\": \x01}", 1, 7, "unexpected byte 0x01"}, // the mark is no column
        {"{\"a\":'abc}", 1, 6, "a single-quoted text that is never closed"},
        {nested, 1, 5 * 256 + 1, "nesting deeper than 256 levels"}, // the 257th '{'
    };
    for (const auto& c : cases) {
        json_text_error_t error;
        EXPECT_EQ(json_parse_text(c.text, error), nullptr) << c.text;
        // The author's wording has its own field; message keeps the token form tested above.
        EXPECT_EQ(error.what, c.what) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.column, c.column) << c.text;
    }
}

TEST(JsonText, ReadsEveryValueKind) {
    // 1-2 must be one token: split in two, the -2 would stand where a key belongs and fail the
    // parse. Its conversion stops at the inner minus and gives 1. An exponent is enough to make a
    // number a float, so 2e3 is not an int.
    auto doc = json_parse_text(R"({
        "f": 1.5, "e": 2e3, "i": -42, "p": +7, "minus_inside": 1-2,
        "s": "text", "h": 'dds', "t": true, "n": null,
        "a": [1, 2.5, "x"], "o": {"inner": false}
    })");
    ASSERT_NE(doc, nullptr);
    const json_object_t& o = *doc;
    EXPECT_EQ(o.find("f")->kind(), json_kind_float);
    EXPECT_EQ(o.find("f")->as_float(), 1.5f);
    EXPECT_EQ(o.find("e")->kind(), json_kind_float);
    EXPECT_EQ(o.find("e")->as_float(), 2000.0f);
    EXPECT_EQ(o.find("i")->kind(), json_kind_int);
    EXPECT_EQ(o.find("i")->as_int(), -42);
    EXPECT_EQ(o.find("p")->as_int(), 7);
    EXPECT_EQ(o.find("minus_inside")->as_int(), 1);
    EXPECT_STREQ(o.find("s")->c_str(), "text");
    EXPECT_EQ(o.find("h")->kind(), json_kind_hash);
    // Single quotes give the hash of the text instead of a string.
    EXPECT_EQ(o.find("h")->as_uint(), stringhash("dds").value);
    EXPECT_TRUE(o.find("t")->as_bool());
    // A written null has a kind of its own, distinct from the none of a value that was never set.
    EXPECT_EQ(o.find("n")->kind(), json_kind_null);
    ASSERT_EQ(o.find("a")->array()->size(), 3u);
    EXPECT_EQ(o.find("a")->array()->elements[1].as_float(), 2.5f);
    EXPECT_FALSE(o.find("o")->object()->find("inner")->as_bool());
    // The parser leaves no spare room: 11 members, capacity 11.
    EXPECT_EQ(o.members.capacity(), o.members.size());
}

TEST(JsonText, NumbersSaturateAndReadInTheCLocale) {
    // An integer out of range becomes the nearest int32 limit, and 1e999 becomes FLT_MAX, not
    // infinity. A lone sign, or two signs before a digit, gives 0 and does not fail the parse.
    auto doc = json_parse_text(
        R"({"big": 99999999999, "small": -99999999999, "huge": 1e999, "sign": -, "tiny": 1e-999, "x": +-3})");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->find("big")->as_int(), INT32_MAX);
    EXPECT_EQ(doc->find("small")->as_int(), INT32_MIN);
    EXPECT_EQ(doc->find("huge")->as_float(), FLT_MAX);
    EXPECT_EQ(doc->find("sign")->as_int(), 0);
    EXPECT_EQ(doc->find("tiny")->as_float(), 0.0f);
    EXPECT_EQ(doc->find("x")->as_int(), 0);

    // Integers up to 2^32 - 1 are exact 32-bit words; beyond, they saturate as before.
    const struct {
        const char* text;
        uint32_t word;
    } words[] = {
        {"2147483647", 0x7FFFFFFF},  {"2147483648", 0x80000000}, {"4278190335", 0xFF0000FF},
        {"4294967295", 0xFFFFFFFF},  {"4294967296", 0x7FFFFFFF}, {"-1", 0xFFFFFFFF},
        {"-2147483648", 0x80000000}, {"-2147483649", 0x80000000}, {"16777217", 16777217},
        {"+4294967295", 0xFFFFFFFF}, {"0004294967295", 0xFFFFFFFF},
    };
    for (const auto& w : words) {
        auto word = json_parse_text(std::string(R"({"w": )") + w.text + "}");
        ASSERT_NE(word, nullptr) << w.text;
        EXPECT_EQ(word->find("w")->kind(), json_kind_int) << w.text;
        EXPECT_EQ(word->find("w")->as_uint(), w.word) << w.text;
    }

    // A token is cut at 127 bytes: the rest is a second number where a comma or brace belongs.
    EXPECT_NE(json_parse_text("{\"n\":" + std::string(127, '1') + "}"), nullptr);
    EXPECT_EQ(json_parse_text("{\"n\":" + std::string(128, '1') + "}"), nullptr);
}

TEST(JsonText, StringEscapes) {
    // Only a quote can be escaped, by doubling it or by a backslash. Other backslashes stay as
    // written, so \d and \f in a path are plain text. Two backslashes remain two, but are taken as
    // a pair: otherwise the second one would escape the closing quote.
    struct {
        const char* text;
        const char* value;
    } cases[] = {
        {R"({"s":"a""b"})", "a\"b"},
        {R"({"s":"a\"b"})", "a\"b"},
        {R"({"s":"C:\dir\file.dds"})", "C:\\dir\\file.dds"},
        {R"({"s":"\\"})", "\\\\"},
        {R"({"s":""})", ""},
    };
    for (const auto& c : cases) {
        auto doc = json_parse_text(c.text);
        ASSERT_NE(doc, nullptr) << c.text;
        EXPECT_STREQ(doc->find("s")->c_str(), c.value) << c.text;
    }
}

TEST(JsonText, Comments) {
    struct {
        const char* name;
        const char* text;
        int members; // -1: the parse fails
    } cases[] = {
        {"line comment", "// head\n{\"a\":1 // tail\n}", 1},
        {"single slash", "/ head\n{\"a\":1}", 1},
        {"slash-star closed on its line", "{\"a\":1 /* note */\n}", 1},
        {"slash-star runs to the end of its line", "{/* note */ \"a\":1\n\"b\":2}", 1},
        {"boxed block", "/*\n * \"a\": 1,\n */\n{\"b\":2}", 1},
        {"star block across lines", "{* \"a\":1,\n \"b\":2 *\"c\":3}", 1},
        {"comment swallows the brace", "{\"a\":1 // }", -1},
    };
    for (const auto& c : cases) {
        auto doc = json_parse_text(c.text);
        if (c.members < 0) {
            EXPECT_EQ(doc, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(doc, nullptr) << c.name;
        EXPECT_EQ(int(doc->size()), c.members) << c.name;
    }
}

TEST(JsonText, CommentLeftOpenDoesNotReachTheNextParse) {
    // Both texts end inside a comment, which is allowed. If that state outlived the call, the next
    // parse would skip its own opening brace.
    for (const char* tail : {"{} // line comment without LF", "{} * star block left open"}) {
        EXPECT_NE(json_parse_text(tail), nullptr) << tail;
        auto next = json_parse_text("{\"a\":1}");
        ASSERT_NE(next, nullptr) << tail;
        EXPECT_EQ(next->size(), 1u) << tail;
    }
}

TEST(JsonText, DuplicateKeysKeptInOrder) {
    auto doc = json_parse_text(R"({"child":1, "x":0, "child":2})");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->size(), 3u);
    // A lookup by key gives the first match; the later duplicate is reached by its position,
    // behind "x".
    EXPECT_EQ(doc->find("child")->as_int(), 1);
    EXPECT_EQ(doc->members[2].value.as_int(), 2);
}

TEST(JsonText, LiteralHashesOnlyInTheToolDialect) {
    // A literal hash is 0x and eight hex digits. "0x12" is too short and '0x1234567g' has a g, so
    // even with the option on these two are hashed as ordinary text.
    const char* text = R"({"0x0000002a": '0xDEADBEEF', "0x12": '0x1234567g'})";
    // With default options the spelling has no special meaning, and the key is the hash of its ten
    // characters.
    auto engine = json_parse_text(text);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->members[0].key, stringhash("0x0000002a"));
    EXPECT_EQ(engine->members[0].value.as_uint(), stringhash("0xDEADBEEF").value);

    auto tool = json_parse_text(text, nullptr, {.literal_hashes = true});
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->members[0].key.value, 0x2au);
    EXPECT_EQ(tool->members[0].value.as_uint(), 0xdeadbeefu);
    EXPECT_EQ(tool->members[1].key, stringhash("0x12"));
    EXPECT_EQ(tool->members[1].value.as_uint(), stringhash("0x1234567g").value);
}
