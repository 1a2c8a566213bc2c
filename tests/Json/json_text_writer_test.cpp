/*
 * Checks the text writer mainly by reading its output back and comparing trees. round_trip()
 * writes a document and parses the result with literal hashes on, because the writer spells keys
 * and hash values as 0x and eight hex digits. Other tests compare the exact layout, the errors for
 * values the text cannot express, and what both writers make of a borrowed object whose owner is
 * gone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"
#include "Json/json_text_writer.h"

namespace {

// Without literal_hashes the written keys would be hashed a second time and match nothing. A
// failed parse returns null, so callers assert on the result before using it.
std::unique_ptr<json_object_t> round_trip(const json_object_t& doc, std::string* text = nullptr) {
    std::string out;
    std::string error;
    EXPECT_TRUE(json_write_text(doc, out, &error)) << error;
    if (text)
        *text = out;
    return json_parse_text(out, &error, {.literal_hashes = true});
}

} // namespace

TEST(JsonTextWriter, WritesTheToolDialect) {
    json_object_t doc;
    // Key 0x2a goes in before key 1 and must come out before it: members are written in tree
    // order, not sorted.
    doc.members.push_back({stringhash(0x2au), {}});
    doc.members[0].value.set_hash(0xbeef);
    // Written as 1.0, since a bare 1 would read back as an int.
    doc.get_or_add(stringhash(1u)).set_float(1.0f);
    json_array_t& a = doc.get_or_add(stringhash(2u)).make_array();
    // The third element stays none and comes out as null.
    a.elements.resize(3);
    a.elements[0].set_int(-1);
    a.elements[1].set_bool(true);
    doc.get_or_add(stringhash(3u)).make_object();
    std::string text;
    ASSERT_NE(round_trip(doc, &text), nullptr);
    EXPECT_EQ(text,
              "{\n"
              "  \"0x0000002a\": '0x0000beef',\n"
              "  \"0x00000001\": 1.0,\n"
              "  \"0x00000002\": [-1, true, null],\n"
              "  \"0x00000003\": {}\n"
              "}\n");
}

TEST(JsonTextWriter, ReadsBackToTheSameTree) {
    json_object_t doc;
    // Awkward floats: negative zero, the largest finite value, the smallest denormal, and 1e10,
    // which is whole but too big for an int. The literal 16777217 already holds 16777216, the
    // nearest float.
    const float floats[] = {0.1f, -0.0f, 3.4028235e38f, 1.4e-45f, 16777217.0f, 1e10f, 123456.79f};
    json_array_t& fa = doc.get_or_add("floats").make_array();
    for (float f : floats)
        fa.elements.emplace_back().set_float(f);
    // Two backslashes before a quote are fine because they pair off, leaving the quote to be
    // escaped on its own. The last text contains a line feed, which must survive as well.
    const char* strings[] = {"", "plain", "say \"hi\"", "C:\\dir\\file", "\\\\\"", "\xC3\xA9t\xC3\xA9", "a\nb"};
    json_array_t& sa = doc.get_or_add("strings").make_array();
    for (const char* s : strings)
        sa.elements.emplace_back().set_string(s);
    json_object_t& child = doc.get_or_add("child").make_object();
    // Pushed directly, because get_or_add would return the first "x" instead of adding a second.
    child.members.push_back({stringhash("x"), {}});
    child.members.push_back({stringhash("x"), {}});
    child.members[0].value.set_null(); // none is written as null too, and reads back as null
    child.members[1].value.make_array().elements.emplace_back().make_object().get_or_add("deep").set_int(INT32_MIN);

    auto back = round_trip(doc);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, doc);
}

TEST(JsonTextWriter, RefusesWhatTheTextCannotHold) {
    // These have no spelling that the parser reads back. One backslash before a quote would pair
    // with the escaping one and let the quote end the string; one at the end would escape the
    // closing quote. The parser stops at a NUL and takes at most 16382 bytes. The error names the
    // place by member key and, inside an array, by element index.
    struct {
        const char* name;
        void (*fill)(json_value_t&);
        const char* error;
    } cases[] = {
        {"nan", [](json_value_t& v) { v.set_float(std::numeric_limits<float>::quiet_NaN()); },
         "a float that is not finite at member 0x00000007"},
        {"backslash quote", [](json_value_t& v) { v.set_string("a\\\"b"); },
         "a string with a backslash before a double quote or at its end at member 0x00000007"},
        {"trailing backslash", [](json_value_t& v) { v.make_array().elements.resize(2), v.array()->elements[1].set_string("a\\"); },
         "a string with a backslash before a double quote or at its end at member 0x00000007, element 1"},
        {"long string", [](json_value_t& v) { v.set_string(std::string(16383, 'x')); },
         "a string longer than 16382 bytes at member 0x00000007"},
        {"nul", [](json_value_t& v) { v.set_string(std::string("a\0b", 3)); }, "a string with a NUL byte at member 0x00000007"},
    };
    for (const auto& c : cases) {
        json_object_t doc;
        c.fill(doc.get_or_add(stringhash(7u)));
        // A refused write must leave the caller's text as it was.
        std::string out = "kept";
        std::string error;
        EXPECT_FALSE(json_write_text(doc, out, &error)) << c.name;
        EXPECT_EQ(out, "kept") << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// A value that borrowed an object keeps its kind after the owner frees it; both writers write it as null.
TEST(JsonWriters, FreedBorrowedObjectIsWrittenAsNull) {
    json_object_t root;
    {
        // The owner dies at the end of this block, while root still holds two values that borrowed
        // from it, one as a member and one inside an array.
        auto owner = std::make_unique<json_object_t>();
        owner->get_or_add(stringhash(1u)).set_int(5);
        ASSERT_TRUE(root.get_or_add(stringhash(2u)).borrow_object(owner.get()));
        root.get_or_add(stringhash(3u)).make_array().elements.emplace_back().borrow_object(owner.get());
    }
    ASSERT_EQ(root.find(stringhash(2u))->kind(), json_kind_object);

    std::string text;
    ASSERT_TRUE(json_write_text(root, text));
    // Key 1 existed only in the freed object, so finding it would mean that object was still being
    // read.
    EXPECT_EQ(text.find("0x00000001"), std::string::npos) << text;
    auto from_text = json_parse_text(text, nullptr, json_text_options_t{true});
    ASSERT_NE(from_text, nullptr) << text;
    // The same dead reference reads back differently: text has a null word, while the binary form
    // uses its tag for none.
    EXPECT_EQ(from_text->find(stringhash(2u))->kind(), json_kind_null);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(json_write_bson(root, bytes));
    auto from_bson = json_read_bson(bytes.data(), bytes.size());
    ASSERT_NE(from_bson, nullptr);
    EXPECT_EQ(from_bson->find(stringhash(2u))->kind(), json_kind_none);
    EXPECT_EQ(from_bson->find(stringhash(3u))->array()->elements.at(0).kind(), json_kind_none);
}
