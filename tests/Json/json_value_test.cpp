/*
 * Covers the value type under the readers and writers: how a value changes kind, who owns its
 * string, array or object, and how members are looked up. A value holds one kind at a time, and a
 * setter replaces whatever was there. Several tests feed a value from its own contents, where
 * freeing the old data too early would destroy the source.
 */
#include <gtest/gtest.h>

#include <bit>

#include "Json/json_value.h"

TEST(JsonValue, NewValueIsNoneAndSettersSetKindAndPayload) {
    json_value_t v;
    EXPECT_EQ(v.kind(), json_kind_none);
    v.set_float(1.5f);
    EXPECT_EQ(v.kind(), json_kind_float);
    EXPECT_EQ(v.payload(), std::bit_cast<uint32_t>(1.5f));
    v.set_int(-3);
    EXPECT_EQ(v.as_int(), -3);
    EXPECT_FLOAT_EQ(v.as_float(), -3.0f); // any kind but float converts its payload as an integer
    v.set_hash(0xdeadbeef);
    EXPECT_EQ(v.kind(), json_kind_hash);
    EXPECT_EQ(v.as_uint(), 0xdeadbeefu);
    v.set_bool(true);
    EXPECT_TRUE(v.as_bool());
    v.set_null();
    EXPECT_EQ(v.kind(), json_kind_null);
    v.set_string("text");
    EXPECT_STREQ(v.c_str(), "text");
    v.set_int(2); // replacing a string frees it (the leak check would catch it)
    // For a value that is not a string, string() gives null but c_str() gives an empty text, so
    // c_str() can be used without a check.
    EXPECT_EQ(v.string(), nullptr);
    EXPECT_STREQ(v.c_str(), "");
}

TEST(JsonValue, DeepCopyIsIndependentAndKeepsHashPayload) {
    json_value_t src;
    json_object_t& o = src.make_object();
    o.get_or_add("h").set_hash(0x12345678);
    json_array_t& a = o.get_or_add("list").make_array();
    a.elements.resize(2);
    a.elements[0].set_string("x");
    a.elements[1].set_float(2.0f);

    json_value_t copy;
    // The destination starts with a string, so assign has old contents to replace.
    copy.set_string("old");
    copy.assign(src);
    EXPECT_EQ(copy, src);
    EXPECT_EQ(copy.object()->find("h")->as_uint(), 0x12345678u);
    EXPECT_NE(copy.object(), src.object());

    // Changes the source after the copy; shared arrays would show the new text in the copy.
    o.find("list")->array()->elements[0].set_string("changed");
    EXPECT_STREQ(copy.object()->find("list")->array()->elements[0].c_str(), "x");

    json_value_t moved(std::move(copy));
    // A move leaves the source as none, so just one value owns the object.
    EXPECT_EQ(copy.kind(), json_kind_none);
    EXPECT_EQ(moved.object()->size(), 2u);
}

TEST(JsonValue, AssignFromOwnChildIsSafe) {
    json_value_t v;
    json_value_t& inner = v.make_object().get_or_add("a");
    inner.make_object().get_or_add("b").set_int(7);
    // Replacing v's old object destroys inner with it, so the contents must be taken out first.
    // The inner reference must not be used after this call.
    v.assign(inner); // the source lies inside the destination
    ASSERT_EQ(v.kind(), json_kind_object);
    EXPECT_EQ(v.object()->find("b")->as_int(), 7);
}

TEST(JsonValue, SetStringFromItsOwnTextIsSafe) {
    json_value_t v;
    v.set_string("a text longer than the short-string buffer");
    v.set_string(*v.string());
    EXPECT_STREQ(v.c_str(), "a text longer than the short-string buffer");
    // The view points into the string being replaced; 4 characters from index 2 are "text".
    v.set_string(std::string_view(*v.string()).substr(2, 4));
    EXPECT_STREQ(v.c_str(), "text");
}

TEST(JsonObject, DuplicateKeysFirstWinsAndGetOrAddAppendsNone) {
    json_object_t o;
    o.members.push_back({stringhash("child"), {}});
    o.members.push_back({stringhash("child"), {}});
    o.members[0].value.set_int(1);
    o.members[1].value.set_int(2);
    EXPECT_EQ(o.find("child")->as_int(), 1);
    EXPECT_EQ(o.find("missing"), nullptr);

    json_value_t& added = o.get_or_add("missing");
    EXPECT_EQ(added.kind(), json_kind_none);
    EXPECT_EQ(o.size(), 3u);
    // The second call finds the member and returns the same place instead of appending again.
    EXPECT_EQ(&o.get_or_add("missing"), &o.members[2].value);
    EXPECT_EQ(o.size(), 3u);
}

TEST(JsonValue, AsFloat2ReadsTwoElementsAndToleratesShortArrays) {
    json_value_t v;
    json_array_t& a = v.make_array();
    a.elements.resize(1);
    a.elements[0].set_int(4);
    // Starting from -1 shows that the missing second element is written as 0, not skipped.
    float x = -1, y = -1;
    v.as_float2(x, y);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(y, 0.0f);
}
