/*
 * Checks the binary reader against hand-built bytes, and the writer against the reader. Input is
 * put together field by field in a bytes_t, then read() passes it to json_read_bson, which gives a
 * tree, or null and an error text. A document is a 32-bit member count, then for each member a
 * 32-bit key, a tag byte and the payload that tag calls for; array elements have a tag and payload
 * but no key. The writer tests start from parsed text or a tree built in code.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Json/json_text.h"
#include "support/allocation_counter.h"

namespace {

// Hand-built .bson bytes, for layouts the writer never produces.
struct bytes_t {
    std::vector<uint8_t> b;
    // Returns the object itself, so that a chain of calls lays the fields down in file order.
    bytes_t& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Low byte first: through u32, 0xcafef00d goes out as 0d f0 fe ca.
    bytes_t& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    bytes_t& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    bytes_t& text(const char* s, size_t n) {
        b.insert(b.end(), s, s + n);
        return *this;
    }
};

std::unique_ptr<json_object_t> read(const bytes_t& d, std::string* error = nullptr) {
    return json_read_bson(d.b.data(), d.b.size(), error);
}

} // namespace

TEST(JsonBson, ReadsEveryTag) {
    bytes_t d;
    // Key 8 belongs to the object under key 7, so the root counts 11 members, not 12.
    d.u32(11);
    d.u32(1).u8(0).u32(std::bit_cast<uint32_t>(2.5f));
    d.u32(2).u8(1).u16(6).text("abc\0de", 6); // the text ends at the NUL; reading goes on after 6 bytes
    d.u32(3).u8(2).u32(0xcafef00d);
    d.u32(4).u8(3).u8(7);
    d.u32(5).u8(4);                   // none, no payload
    d.u32(6).u8(5).u32(uint32_t(-9));
    // Tag 6 nests an object: count 1, key 8, tag 101. Tag 101 gives an int without a payload, so
    // the next byte already starts key 9.
    d.u32(7).u8(6).u32(1).u32(8).u8(101);
    // Tag 100 is a float 0 without a payload; the 3 and 0 after it are the second element, a false
    // bool.
    d.u32(9).u8(7).u32(2).u8(100).u8(3).u8(0);
    d.u32(10).u8(9);                  // unknown tag: none, no payload
    d.u32(11).u8(200);
    // An ordinary member at the end shows that the unknown tags before it took no extra bytes.
    d.u32(12).u8(5).u32(1);
    auto doc = read(d);
    ASSERT_NE(doc, nullptr);
    const json_object_t& o = *doc;
    ASSERT_EQ(o.size(), 11u);
    EXPECT_EQ(o.find(stringhash(1u))->as_float(), 2.5f);
    EXPECT_EQ(*o.find(stringhash(2u))->string(), "abc");
    EXPECT_EQ(o.find(stringhash(3u))->kind(), json_kind_hash);
    EXPECT_EQ(o.find(stringhash(3u))->as_uint(), 0xcafef00du);
    EXPECT_TRUE(o.find(stringhash(4u))->as_bool());
    EXPECT_EQ(o.find(stringhash(5u))->kind(), json_kind_none);
    EXPECT_EQ(o.find(stringhash(6u))->as_int(), -9);
    const json_object_t* inner = o.find(stringhash(7u))->object();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->find(stringhash(8u))->kind(), json_kind_int);
    const json_array_t* a = o.find(stringhash(9u))->array();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ(a->elements[0].kind(), json_kind_float);
    EXPECT_EQ(a->elements[0].as_float(), 0.0f);
    EXPECT_FALSE(a->elements[1].as_bool());
    EXPECT_EQ(o.find(stringhash(10u))->kind(), json_kind_none);
    EXPECT_EQ(o.find(stringhash(11u))->kind(), json_kind_none);
    EXPECT_EQ(o.find(stringhash(12u))->as_int(), 1);
}

TEST(JsonBson, DamagedDocumentsGiveNull) {
    // An offset names the start of the field that failed. In the array case 4 bytes of count, 4 of
    // key and 1 of tag put the array's count at 9, and after it one byte is left for 1000
    // elements. The cut string has its length at 9 and its text at 11.
    struct {
        const char* name;
        bytes_t d;
        const char* error;
    } cases[] = {
        {"empty", bytes_t{}, "document ends early at byte offset 0"},
        {"short count", bytes_t{}.u8(1).u8(0), "document ends early at byte offset 0"},
        {"member missing", bytes_t{}.u32(1), "count 1 is more than the 0 bytes left can hold at byte offset 0"},
        {"huge count", bytes_t{}.u32(0xffffffff).u32(1).u8(4),
         "count 4294967295 is more than the 5 bytes left can hold at byte offset 0"},
        {"huge array count", bytes_t{}.u32(1).u32(1).u8(7).u32(1000).u8(4),
         "count 1000 is more than the 1 bytes left can hold at byte offset 9"},
        {"string past the end", bytes_t{}.u32(1).u32(1).u8(1).u16(9).text("abc", 3),
         "document ends early at byte offset 11"},
        {"float cut", bytes_t{}.u32(1).u32(1).u8(0).u8(0), "document ends early at byte offset 9"},
    };
    for (auto& c : cases) {
        std::string error;
        EXPECT_EQ(read(c.d, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(JsonBson, NestingIsLimitedTo256) {
    // The root object is the first level, so 255 arrays make 256 levels and 256 arrays make 257.
    auto nested = [](int arrays) {
        bytes_t d;
        d.u32(1).u32(1);
        for (int i = 0; i < arrays; ++i)
            d.u8(7).u32(1);
        d.u8(4);
        return d;
    };
    EXPECT_NE(read(nested(255)), nullptr);
    std::string error;
    EXPECT_EQ(read(nested(256), &error), nullptr);
    EXPECT_EQ(error.rfind("nesting deeper than 256", 0), 0u) << error;
}

// Nested containers that each claim every byte left must not allocate for the same bytes again and again:
// 255 arrays in 64 KiB once reached hundreds of MiB before the read failed.
TEST(JsonBson, NestedClaimsAllocateABoundedMultipleOfTheDocument) {
    const size_t size = 64 * 1024;
    for (uint8_t tag : {uint8_t(7), uint8_t(6)}) {
        bytes_t d;
        d.u32(1).u32(1).u8(tag);
        for (int level = 0; level < 255; ++level) {
            // Bytes that follow this count. An element takes at least its tag and a member at
            // least key and tag, 5 bytes, so these are the largest claims that can still fit: at
            // level 0, 65536 - 9 - 4 = 65523 elements or 13104 members.
            const size_t left = size - d.b.size() - 4;
            d.u32(uint32_t(tag == 7 ? left : left / 5));
            if (tag == 6)
                d.u32(1); // the first member's key
            d.u8(tag);
        }
        // As a tag the filler 4 is none without payload; read as a count it is 0x04040404, far
        // more than the bytes left.
        d.b.resize(size, 4);
        allocation_counter_t counter;
        std::string error;
        EXPECT_EQ(read(d, &error), nullptr);
        EXPECT_NE(error.find("count"), std::string::npos) << error;
        EXPECT_LT(counter.bytes(), 32 * size);
    }
}

TEST(JsonBson, WriterRoundTripsEveryKind) {
    auto doc = json_parse_text(R"({
        "f": -0.0, "s": "text with \"quotes\"", "h": 'dds', "b": true, "i": -5,
        "o": {"child": {"x": 1}, "child": {"x": 2}}, "a": [1.5, [], {}, "x"], "n": null
    })");
    ASSERT_NE(doc, nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(json_write_bson(*doc, bytes));
    auto back = json_read_bson(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    // Null is written as the payload-less tag and reads back as none.
    EXPECT_EQ(back->find("n")->kind(), json_kind_none);
    // Makes the parsed null a none, so that the two trees can compare equal.
    doc->find("n")->release();
    EXPECT_EQ(*back, *doc);
}

TEST(JsonBson, WriterRefusesWhatTheFormatCannotHold) {
    json_object_t o;
    o.get_or_add("s").set_string(std::string(65536, 'x'));
    // The two bytes already there must survive a refused write.
    std::vector<uint8_t> bytes{1, 2};
    std::string error;
    EXPECT_FALSE(json_write_bson(o, bytes, &error));
    EXPECT_EQ(bytes.size(), 2u);
    EXPECT_EQ(error, "a string longer than 65535 bytes");

    // 65535 is the most a 16-bit length can state.
    o.get_or_add("s").set_string(std::string(65535, 'x'));
    EXPECT_TRUE(json_write_bson(o, bytes));

    json_object_t deep;
    json_value_t* v = &deep.get_or_add("a");
    // With the root this makes 257 objects. Each holds one member, so no later addition moves the
    // value v points to.
    for (int i = 0; i < 256; ++i)
        v = &v->make_object().get_or_add("a");
    EXPECT_FALSE(json_write_bson(deep, bytes, &error));
    EXPECT_EQ(error, "nesting deeper than 256");
}
