/*
 * Checks how a settings file of key=value lines becomes entries that hold both the text and its
 * integer reading. A table of small inputs pins the line format, one case per rule. Separate tests
 * cover the lookups, which give zero for an absent key, and load, which reads a file and refuses
 * missing, unreadable or oversized ones.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Core/file_fixture.h"
#include "Core/settings_file.h"

namespace {

// One entry as it should come out of the parser: integer is the number at the start of text, or 0
// if there is none.
struct expected_entry {
    const char* key;
    int32_t integer;
    const char* text;
};

struct settings_case {
    const char* name;
    std::string bytes;
    std::vector<expected_entry> entries; // every entry, in key order
};

class SettingsParse : public testing::TestWithParam<settings_case> {};

TEST_P(SettingsParse, GivesTheseEntries) {
    const settings_case& c = GetParam();
    settings_file_t settings;
    settings.parse(c.bytes);
    // Comparing the counts first catches surplus entries, which the lookups below would miss.
    // Those go by key, so the order in which a case lists its entries is not checked.
    ASSERT_EQ(settings.entries().size(), c.entries.size());
    for (const expected_entry& e : c.entries) {
        const settings_entry_t* found = settings.find(e.key);
        // Stops here on a missing key, because the next lines read through the pointer.
        ASSERT_NE(found, nullptr) << "key '" << e.key << "'";
        EXPECT_EQ(found->integer, e.integer) << "key '" << e.key << "'";
        EXPECT_EQ(found->text, e.text) << "key '" << e.key << "'";
    }
}

// Only the first '=' splits a line, and spaces stay part of key and text. The number reading skips
// leading spaces and stops at the first other character, so " 3 " gives 3 and "12abc" gives 12. A
// break at the end of the file adds no further entry, but an empty line in the middle does. The
// name of each case becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsParse,
    testing::Values(
        settings_case{"crlf", "skip_logos=1\r\nforce_width=1600\r\n",
                      {{"force_width", 1600, "1600"}, {"skip_logos", 1, "1"}}},
        settings_case{"last_line_without_break", "a=1\nb=2", {{"a", 1, "1"}, {"b", 2, "2"}}},
        settings_case{"key_without_value", "diag\n", {{"diag", 0, ""}}},
        settings_case{"empty_key", "=5\n", {{"", 5, "5"}}},
        settings_case{"key_keeps_its_trailing_space", "diag =1\n", {{"diag ", 1, "1"}}},
        settings_case{"value_keeps_its_spaces", "adapter= 3 \n", {{"adapter", 3, " 3 "}}},
        settings_case{"leading_digits_count", "force_aa=12abc\n", {{"force_aa", 12, "12abc"}}},
        settings_case{"not_a_number", "force_aa=abc\n", {{"force_aa", 0, "abc"}}},
        settings_case{"later_line_wins", "a=1\na=2\n", {{"a", 2, "2"}}},
        settings_case{"further_equals_belong_to_the_value", "k=a=b\n", {{"k", 0, "a=b"}}},
        settings_case{"empty_line_makes_the_empty_key", "a=1\n\nb=2\n", {{"", 0, ""}, {"a", 1, "1"}, {"b", 2, "2"}}},
        settings_case{"keys_are_case_sensitive", "Diag=1\ndiag=2\n", {{"Diag", 1, "1"}, {"diag", 2, "2"}}},
        // A lone carriage return swallows the next line's first byte.
        settings_case{"cr_only_drops_a_byte", "a=1\rb=2\r", {{"", 2, "2"}, {"a", 1, "1"}}},
        settings_case{"overflow_saturates_high", "w=99999999999\n", {{"w", INT32_MAX, "99999999999"}}},
        settings_case{"overflow_saturates_low", "w=-99999999999\n", {{"w", INT32_MIN, "-99999999999"}}},
        settings_case{"negative", "force_frameskip=-1\n", {{"force_frameskip", -1, "-1"}}},
        settings_case{"empty_file", "", {}}),
    [](const testing::TestParamInfo<settings_case>& info) { return std::string(info.param.name); });

TEST(SettingsFile, LookupsFallBackToZero) {
    settings_file_t settings;
    settings.parse("diag\nscale=2.5\n");
    // Starts at 7 so that a written zero can be told from no write at all. "diag" has no value but
    // is present, so it writes 0; the absent "adapter" leaves the 7.
    int32_t destination = 7;
    EXPECT_TRUE(settings.get_int_if_present(destination, "diag"));
    EXPECT_EQ(destination, 0);
    destination = 7;
    EXPECT_FALSE(settings.get_int_if_present(destination, "adapter"));
    EXPECT_EQ(destination, 7);
    // get_int gives 0 for an absent key and for one without a value. A caller that must tell them
    // apart needs find or get_int_if_present.
    EXPECT_EQ(settings.get_int("adapter"), 0);
    EXPECT_FLOAT_EQ(settings.get_float("scale"), 2.5f);
    EXPECT_EQ(settings.get_float("absent"), 0.0f);
    EXPECT_EQ(settings.find("absent"), nullptr);
}

TEST(SettingsFile, LoadReadsTheFileAndRefusesWhatItCannotRead) {
    scratch_folder_t scratch("settings_load");
    const std::filesystem::path dir = scratch.path();
    std::filesystem::path file = dir / "kelodravvn.settings";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // load opens it. Binary mode keeps the line break exactly as written, and the last line has
    // none.
    std::ofstream(file, std::ios::binary) << "videomode=1\r\nwindow_width=1280";

    settings_file_t settings;
    EXPECT_TRUE(settings.load(file.c_str()));
    EXPECT_EQ(settings.get_int("videomode"), 1);
    EXPECT_EQ(settings.get_int("window_width"), 1280);

    // A new object, so the final check shows that failed loads add no entries.
    settings_file_t untouched;
    EXPECT_FALSE(untouched.load((dir / "missing.settings").c_str()));
    EXPECT_FALSE(untouched.load(dir.c_str())); // a folder opens but cannot be read
    EXPECT_TRUE(untouched.entries().empty());
}

TEST(SettingsFile, LoadIsBoundedBySize) {
    scratch_folder_t scratch("settings_size");
    const std::filesystem::path dir = scratch.path();
    struct size_case {
        size_t size;
        bool loads;
    };
    // The limit itself still loads; one byte more does not.
    for (const size_case& c : {size_case{settings_file_max_size, true}, size_case{settings_file_max_size + 1, false}}) {
        std::string text = "diag=1\n";
        text.resize(c.size, '#'); // one long last line with the key "###..."
        std::filesystem::path file = dir / "big.settings";
        // Opening the stream empties the file, so the second case does not add to the first.
        std::ofstream(file, std::ios::binary) << text;
        settings_file_t settings;
        EXPECT_EQ(settings.load(file.c_str()), c.loads) << c.size;
        // "diag" stands at the very start of the file. Finding 0 for the larger size shows that
        // the file is refused as a whole, not cut off at the limit.
        EXPECT_EQ(settings.get_int("diag"), c.loads ? 1 : 0) << c.size;
        EXPECT_EQ(settings.entries().size(), c.loads ? 2u : 0u) << c.size;
    }
}

} // namespace
