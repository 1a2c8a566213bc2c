#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/text_database.h"
#include "Game/World/GlobalData/presence.h"
#include "Game/World/GlobalData/string_buffer.h"

namespace {

TEST(StringBuffer, GrowsKeepsAndEmpties) {
    string_buffer_t b;
    EXPECT_STREQ(b.c_str(), "");
    b.clear(); // no array yet
    b.assign(nullptr);
    EXPECT_EQ(b.data, nullptr);

    b.append("abc");
    EXPECT_STREQ(b.c_str(), "abc");
    EXPECT_EQ(b.length, 3u);
    EXPECT_EQ(b.capacity, 4u);
    const char* array = b.data;
    b.append(""); // nothing, not even the capacity
    b.append(nullptr);
    EXPECT_EQ(b.data, array);
    EXPECT_EQ(b.capacity, 4u);
    b.push_char('\0');
    EXPECT_EQ(b.length, 3u);
    EXPECT_EQ(b.capacity, 4u);
    b.push_char('d');
    EXPECT_STREQ(b.c_str(), "abcd");
    EXPECT_EQ(b.capacity, 5u);

    // The buffer's own text appended to itself, with and without growing.
    b.append(b.data + 1);
    EXPECT_STREQ(b.c_str(), "abcdbcd");
    b.reserve(40);
    EXPECT_STREQ(b.c_str(), "abcdbcd");
    EXPECT_EQ(b.capacity, 41u);
    b.append(b.data);
    EXPECT_STREQ(b.c_str(), "abcdbcdabcdbcd");
    EXPECT_EQ(b.length, 14u);

    // Assigning null or "" empties the text and keeps the array.
    array = b.data;
    b.assign(nullptr);
    EXPECT_EQ(b.data, array);
    EXPECT_EQ(b.capacity, 41u);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.data[0], '\0');
    b.assign("xyz");
    b.assign("");
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_EQ(b.data, array);
    b.assign("short");
    EXPECT_EQ(b.data, array); // room enough
    std::string longer(100, 'q');
    b.assign(longer.c_str());
    EXPECT_EQ(b.c_str(), longer);
    EXPECT_EQ(b.capacity, 101u);
    b.assign(b.data + 90); // from its own text
    EXPECT_STREQ(b.c_str(), "qqqqqqqqqq");

    // reserve_keep without keeping drops the text of a grown array; a big enough one is left alone.
    b.reserve_keep(5, false);
    EXPECT_STREQ(b.c_str(), "qqqqqqqqqq");
    b.reserve_keep(500, false);
    EXPECT_EQ(b.length, 0u);
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_EQ(b.capacity, 501u);

    // A size the 32-bit capacity cannot count is refused.
    EXPECT_THROW(b.reserve(uint64_t(UINT32_MAX)), std::length_error);
    EXPECT_EQ(b.capacity, 501u);
}

// Templates in the text database's first language, each test with its own.
class Presence : public ::testing::Test {
protected:
    void TearDown() override { text_database.clear(); }
    static void set(const char* key, const std::string& text) {
        text_database.tables[0][stringhash(key).value] = text;
    }
    static std::string compose(int32_t mode, std::vector<presence_context_t> contexts = {}) {
        string_buffer_t out;
        out.assign("previous text");
        compose_presence_text(out, mode, int32_t(contexts.size()), contexts.empty() ? nullptr : contexts.data());
        EXPECT_EQ(std::strlen(out.c_str()), out.length);
        return out.c_str();
    }
    // The context ids the profile system gives the five placeholders.
    static constexpr int32_t stage = 0, level = 1, boss = 2, difficulty = 3, challenge = 4;
};

TEST_F(Presence, PlaceholdersAreFilledFromTheContexts) {
    set("stage:iii:short", "III");
    set("difficulty:normal", "Normal");
    set("presence:story", "Story {{STAGE}} on {{DIFFICULTY}}, { single } brace{");
    EXPECT_EQ(compose(3, {{stage, 3}, {difficulty, 1}}), "Story III on Normal, { single } brace{");
    // The first context of an id counts; others are ignored.
    EXPECT_EQ(compose(3, {{boss, 7}, {difficulty, 1}, {stage, 3}, {stage, 5}}), "Story III on Normal, { single } brace{");

    set("stage:moneta_point", "Moneta Point");
    set("boss:ophan:name", "Ophan");
    set("versus:versus_3:name", "Arena Three");
    set("challenge:aim_01:name", "Aim I");
    set("presence:arcade", "{{LEVEL}}|{{BOSS}}|{{CHALLENGE}}");
    EXPECT_EQ(compose(4, {{level, 1}, {boss, 12}, {challenge, 17}}), "Moneta Point|Ophan|Arena Three");
    // LEVEL of the prologue is empty, as is a key the database lacks.
    EXPECT_EQ(compose(4, {{level, 0}, {boss, 0}, {challenge, 0}}), "||Aim I");
}

TEST_F(Presence, FaultsAreWrittenIntoTheText) {
    const struct {
        const char* what;
        const char* text;
        std::vector<presence_context_t> contexts;
        const char* result;
    } rows[] = {
        {"no end", "a {{STAGE} b", {{stage, 1}}, "a !!CTX: NO END!!"},
        {"up to the next pair", "a {{STAGE} b {{DIFFICULTY}}!", {{stage, 1}}, "a !!CTX: BAD NAME!!!"},
        {"end of text", "a {{", {}, "a !!CTX: NO END!!"},
        {"empty", "before {{}} after", {}, "before !!CTX: NO END!!"},
        {"lower case", "x {{stage}} y", {{stage, 1}}, "x !!CTX: BAD NAME!! y"},
        {"not a whole name", "{{STAGES}}{{ STAGE}}", {{stage, 1}}, "!!CTX: BAD NAME!!!!CTX: BAD NAME!!"},
        {"three braces", "{{{STAGE}}}", {{stage, 1}}, "!!CTX: BAD NAME!!}"},
        {"missing", "{{STAGE}}.{{LEVEL}}.{{BOSS}}.{{DIFFICULTY}}.{{CHALLENGE}}", {},
         "!!CTX/STAGE: MISSING!!.!!CTX/LEVEL: MISSING!!.!!CTX/BOSS: MISSING!!.!!CTX/DIFF: MISSING!!."
         "!!CTX/CHALLENGE: MISSING!!"},
        {"outside the tables", "{{STAGE}}.{{LEVEL}}.{{BOSS}}.{{DIFFICULTY}}.{{CHALLENGE}}",
         {{stage, 8}, {level, -1}, {boss, 13}, {difficulty, 4}, {challenge, 18}},
         "!!CTX/STAGE: MISSING!!.!!CTX/LEVEL: MISSING!!.!!CTX/BOSS: MISSING!!.!!CTX/DIFF: MISSING!!."
         "!!CTX/CHALLENGE: MISSING!!"},
        {"a missing key", "[{{BOSS}}]", {{boss, 4}}, "[]"},
    };
    for (const auto& r : rows) {
        set("presence:prologue", r.text);
        EXPECT_EQ(compose(2, r.contexts), r.result) << r.what;
    }
}

TEST_F(Presence, ModesOutsideTheTable) {
    set("presence:inactive", "Away");
    set("presence:challenge", "Challenge");
    EXPECT_EQ(compose(0), "Away");
    EXPECT_EQ(compose(7), "Challenge");
    EXPECT_EQ(compose(1), ""); // no text for the key
    EXPECT_EQ(compose(8, {{stage, 1}}), "-INTERNAL ERROR-");
    EXPECT_EQ(compose(9, {{stage, 1}}), "-INVALID-");
    EXPECT_EQ(compose(10), "-INTERNAL ERROR-");
    EXPECT_EQ(compose(-1), "-INTERNAL ERROR-");

    // A count without its pairs reads none.
    set("presence:story", "{{STAGE}}");
    string_buffer_t out;
    compose_presence_text(out, 3, 5, nullptr);
    EXPECT_STREQ(out.c_str(), "!!CTX/STAGE: MISSING!!");
    const presence_context_t one{stage, 1};
    compose_presence_text(out, 3, -2, &one);
    EXPECT_STREQ(out.c_str(), "!!CTX/STAGE: MISSING!!");
}

// Random, truncated and byte-flipped templates: every text is terminated where its length says, and
// the sanitizers see no fault.
TEST_F(Presence, DamagedTemplates) {
    set("stage:ii:short", "II{{STAGE}}");
    set("difficulty:hard", "{{");
    const std::string good = "Stage {{STAGE}} ({{DIFFICULTY}}) {{LEVEL}} vs {{BOSS}} in {{CHALLENGE}} {x}";
    const std::vector<presence_context_t> contexts = {{stage, 2}, {difficulty, 2}, {level, 3}, {boss, 9}, {challenge, 4}};
    std::vector<std::string> templates;
    for (size_t n = 0; n <= good.size(); ++n)
        templates.push_back(good.substr(0, n));
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x20), uint8_t(0x80)}) {
            std::string t = good;
            t[i] = char(uint8_t(t[i]) ^ flip);
            templates.push_back(t);
        }
    uint32_t seed = 7;
    const char alphabet[] = "{}{}{}STAGELVDIFCUHRNBOS stage\x01\xff";
    for (int k = 0; k < 500; ++k) {
        std::string t;
        seed = seed * 1664525u + 1013904223u;
        const size_t length = seed >> 26;
        for (size_t i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            t += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        templates.push_back(t);
    }
    for (const std::string& t : templates) {
        set("presence:score_attack", t);
        compose(5, contexts);
    }
    // The filled texts are never read as templates themselves.
    set("presence:score_attack", good);
    EXPECT_EQ(compose(5, contexts), "Stage II{{STAGE}} ({{)  vs  in  {x}");
}

} // namespace
