/*
 * Fixes the hash values that keys and single-quoted texts depend on, for the compile-time
 * name_hash and the run-time stringhash alike. Known words are checked against constants, then the
 * two forms against each other.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Json/stringhash.h"

static_assert(name_hash("entity_t").value == 0x7279DFE8u);
static_assert(name_hash("child").value == 0x760E7524u);
static_assert(name_hash("FMT_L8").value == 0xEE51C282u);
static_assert(name_hash("").value == 0);
static_assert(name_hash("entity_t") == stringhash("entity_t"));

TEST(StringHash, KnownValues) {
    // The one-letter rows can be checked by hand: "a" is 97 * 65599 = 0x006117DF, and the byte
    // 0xE9, as -23, wraps to 0xFFE8FA57.
    struct row {
        const char* text;
        uint32_t hash;
    } rows[] = {
        {"", 0},
        {"a", 0x006117DFu},
        {"A", 0x00410FFFu},
        {"abc", 0xD1BA201Eu},
        {"entity_t", 0x7279DFE8u},
        {"child", 0x760E7524u},
        {"FMT_L8", 0xEE51C282u},
        {"\xE9", 0xFFE8FA57u}, // the byte counts as -23
    };
    for (const row& r : rows)
        EXPECT_EQ(stringhash(r.text).value, r.hash) << r.text;
    // A null pointer hashes like the empty text.
    EXPECT_EQ(stringhash(static_cast<const char*>(nullptr)).value, 0u);
}

TEST(StringHash, RunTimeAndCompileTimeAgree) {
    EXPECT_EQ(stringhash("kelodrav_scene_t"), name_hash("kelodrav_scene_t"));
    EXPECT_EQ(stringhash("\xE9\x80\xFF"), name_hash("\xE9\x80\xFF"));
}

TEST(StringHash, StringObjectStopsAtFirstNul) {
    std::string s("abc\0def", 7);
    // The value is that of "abc", although the string holds 7 bytes.
    EXPECT_EQ(hash_string(s).value, 0xD1BA201Eu);
}

TEST(StringHash, OrdersAsUnsigned) {
    std::map<stringhash, int> m{{stringhash(0xD1BA201Eu), 2}, {stringhash(0x7279DFE8u), 1}};
    // Compared as signed numbers, 0xD1BA201E would be negative and come first.
    EXPECT_EQ(m.begin()->first.value, 0x7279DFE8u);
    EXPECT_LT(stringhash(0x7279DFE8u), stringhash(0xD1BA201Eu));
}

TEST(StringHash, KeywordEntry) {
    int32_t value = 7;
    hashed_keyword_t k = hashed_keyword("FMT_L8", value);
    EXPECT_EQ(k.hash.value, 0xEE51C282u);
    EXPECT_EQ(k.value, 7);
}
