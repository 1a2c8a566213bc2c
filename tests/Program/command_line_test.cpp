/*
 * Follows start-up options from raw arguments to the values they set. Arguments are joined into
 * one line and split again at spaces, the switches among the tokens write the global start-up
 * values, and the settings file is applied on top, so that a key present there beats a switch.
 * Both steps can also collect a line of text for what they ignore or read differently from how it
 * was written. As the results are globals, the fixture clears them before and after each test.
 */
#include <gtest/gtest.h>

#include "Core/settings_file.h"
#include "Program/command_line.h"

namespace {

class CommandLine : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Clears both globals that the switches write; a value left by one case would pass for the
    // result of the next.
    static void reset() {
        startup_values = {};
        default_gfx_quality = 0;
    }
};

// Tabs and quotes are ordinary characters here: "b\tc" stays one token, while the quoted "d e" is
// cut in two with a quote left on each half. Spaces at either end make no empty tokens.
TEST_F(CommandLine, SplitsAtRunsOfSpacesOnly) {
    EXPECT_EQ(split_command_line("  a  b\tc \"d e\" "), (std::vector<std::string>{"a", "b\tc", "\"d", "e\""}));
    EXPECT_TRUE(split_command_line("").empty());
    EXPECT_TRUE(split_command_line("   ").empty());
}

// The program's own path is left out, and joining forgets where an argument ended: "two words" is
// one argument but two tokens, so three arguments give four tokens.
TEST_F(CommandLine, ArgumentsAreJoinedThenSplit) {
    const char* argv[] = {"/usr/bin/kelodrav", "/forceaa:4", "two words", "/default:gfx_quality"};
    std::string line = join_arguments(4, argv);
    EXPECT_EQ(line, "/forceaa:4 two words /default:gfx_quality");
    EXPECT_EQ(split_command_line(line).size(), 4u);
}

// One row of the table below. default_language is what apply_command_line should return, and
// gfx_quality is what default_gfx_quality should hold afterwards.
struct switch_case {
    const char* name;
    std::vector<std::string> tokens;
    startup_values_t expected;
    bool default_language;
    uint8_t gfx_quality;
};

// Built on CommandLine rather than on TestWithParam so that each row gets the same reset of the
// globals; WithParamInterface adds only the parameter.
class CommandLineSwitches : public CommandLine, public testing::WithParamInterface<switch_case> {};

// Sets one field, picked by a pointer to member, and leaves the others at their defaults, so a row
// also expects that nothing else moved.
startup_values_t with(int32_t startup_values_t::*field, int32_t value) {
    startup_values_t v;
    v.*field = value;
    return v;
}

TEST_P(CommandLineSwitches, SetTheseValues) {
    const switch_case& c = GetParam();
    EXPECT_EQ(apply_command_line(c.tokens), c.default_language);
    EXPECT_EQ(default_gfx_quality, c.gfx_quality);
    const startup_values_t& v = startup_values;
    const startup_values_t& e = c.expected;
    // Each row compares all five forced values, so a switch that wrote into a neighbour's field
    // would fail here.
    EXPECT_EQ(v.force_width, e.force_width);
    EXPECT_EQ(v.force_shadow, e.force_shadow);
    EXPECT_EQ(v.force_aniso, e.force_aniso);
    EXPECT_EQ(v.force_aa, e.force_aa);
    EXPECT_EQ(v.force_frameskip, e.force_frameskip);
}

// A /force switch is found anywhere in its token, but a /default one must be the whole token. In
// "/forceaa:4/forcewidth:640" the width is looked for first, so 640 is set and the 4 is dropped.
// 4294967296 is 2 to the power 32, which would wrap to 0 in 32 bits; the row expects INT32_MAX
// instead. The function at the end turns each row's name into a test name, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tokens, CommandLineSwitches,
    testing::Values(
        switch_case{"width", {"/forcewidth:800"}, with(&startup_values_t::force_width, 800), false, 0},
        switch_case{"switch_inside_a_token", {"abc/forcewidth:800"}, with(&startup_values_t::force_width, 800), false,
                    0},
        switch_case{"shadow", {"/forceshadow:2048"}, with(&startup_values_t::force_shadow, 2048), false, 0},
        switch_case{"aniso", {"/forceaniso:16"}, with(&startup_values_t::force_aniso, 16), false, 0},
        switch_case{"aa", {"/forceaa:4"}, with(&startup_values_t::force_aa, 4), false, 0},
        switch_case{"frameskip", {"/forceframeskip:-1"}, with(&startup_values_t::force_frameskip, -1), false, 0},
        switch_case{"digits_then_letters", {"/forceaa:8x"}, with(&startup_values_t::force_aa, 8), false, 0},
        switch_case{"no_digits", {"/forcewidth:"}, with(&startup_values_t::force_width, 0), false, 0},
        switch_case{"overflow_saturates", {"/forcewidth:4294967296"}, with(&startup_values_t::force_width, INT32_MAX),
                    false, 0},
        // Only the first switch of a token counts, in the order width, shadow, aniso, aa, frame skip.
        switch_case{"two_switches_in_one_token", {"/forceaa:4/forcewidth:640"},
                    with(&startup_values_t::force_width, 640), false, 0},
        switch_case{"default_language", {"/default:language"}, {}, true, 0},
        switch_case{"default_language_must_be_whole", {"/default:languageX"}, {}, false, 0},
        switch_case{"default_gfx_quality", {"/default:gfx_quality"}, {}, false, 1},
        switch_case{"case_sensitive", {"/ForceWidth:800", "/DEFAULT:LANGUAGE"}, {}, false, 0},
        switch_case{"later_token_wins", {"/forceaa:2", "/forceaa:8"}, with(&startup_values_t::force_aa, 8), false, 0}),
    [](const testing::TestParamInfo<switch_case>& info) { return std::string(info.param.name); });

// The order of the two calls matters: the settings go last. A key with an empty value still counts
// as present and turns the switch's 800 into 0, while force_aa has no key and keeps its 4.
TEST_F(CommandLine, SettingsKeysOverrideSwitchesEvenWhenEmpty) {
    apply_command_line({"/forcewidth:800", "/forceaa:4"});
    settings_file_t settings;
    settings.parse("force_width=\nsoftware_sync=1\nwindow_width=1280\nwindow_height=720\nvideomode=1\n"
                   "skip_logos=1\nforce_shadow=1024\nforce_aniso=8\nforce_frameskip=2\nadapter=1\ndiag=1\n");
    apply_settings_overrides(settings);
    const startup_values_t& v = startup_values;
    EXPECT_EQ(v.force_width, 0); // present with an empty value
    EXPECT_EQ(v.force_aa, 4);    // absent: the switch stays
    EXPECT_EQ(v.software_sync, 1);
    EXPECT_EQ(v.window_width, 1280);
    EXPECT_EQ(v.window_height, 720);
    EXPECT_EQ(v.videomode, 1);
    EXPECT_EQ(v.skip_logos, 1);
    EXPECT_EQ(v.force_shadow, 1024);
    EXPECT_EQ(v.force_aniso, 8);
    EXPECT_EQ(v.force_frameskip, 2);
    EXPECT_EQ(v.adapter, 1);
    EXPECT_EQ(v.diag, 1);
}

// What the program ignores is still told, one line each for standard error; what a switch or a key
// sets stays as the start-up rules say (atoi's reading), but for a negative size, which would clamp
// to 1 x 1: it is not forced.
TEST_F(CommandLine, WhatIsIgnoredIsToldALineEach) {
    // An empty `expected` means that the token leaves the compared values at their defaults. In
    // the escape row the token holds the real control byte, while the raw string expects it
    // spelled out as a backslash, x, 1 and b. Frame skip is not a size, so its -1 is kept and
    // nothing is told.
    struct {
        std::string token;
        startup_values_t expected;
        std::string told; // empty: nothing
    } rows[] = {
        {"/forcewidht:640", {}, R"(kelodrav: "/forcewidht:640" is not a switch; ignored (kelodrav --help lists them))"},
        {"/forcewidth=640", {}, R"(kelodrav: "/forcewidth=640" is not a switch; ignored (kelodrav --help lists them))"},
        {"/default:languageX", {}, R"(kelodrav: "/default:languageX" is not a switch; ignored (kelodrav --help lists them))"},
        {"forcewidth:640", {}, R"(kelodrav: "forcewidth:640" is not a switch; ignored (kelodrav --help lists them))"},
        {"\x1b[2J", {}, R"(kelodrav: "\x1b[2J" is not a switch; ignored (kelodrav --help lists them))"},
        {"/forcewidth:abc", {}, R"(kelodrav: "/forcewidth:abc": "abc" is not a number; taken as 0)"},
        {"/forcewidth:", {}, R"(kelodrav: "/forcewidth:": no number; taken as 0)"},
        {"/forcewidth:-5", {}, R"(kelodrav: "/forcewidth:-5": a size cannot be negative; taken as 0 (not forced))"},
        {"/forceshadow:-512", {}, R"(kelodrav: "/forceshadow:-512": a size cannot be negative; taken as 0 (not forced))"},
        {"/forceaa:8x", with(&startup_values_t::force_aa, 8), R"(kelodrav: "/forceaa:8x": taken as 8; "x" after the number is ignored)"},
        {"/forcewidth:640", with(&startup_values_t::force_width, 640), ""},
        {"/forceframeskip:-1", with(&startup_values_t::force_frameskip, -1), ""},
        {"/default:gfx_quality", {}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        // Needed for each row: the 8 from "/forceaa:8x" would otherwise still be set when
        // "/forcewidth:640" expects 0.
        reset();
        std::vector<std::string> told;
        apply_command_line({row.token}, &told);
        // An empty text stands for no lines at all, not for one empty line.
        EXPECT_EQ(told, row.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.told});
        EXPECT_EQ(startup_values.force_width, row.expected.force_width);
        EXPECT_EQ(startup_values.force_shadow, row.expected.force_shadow);
        EXPECT_EQ(startup_values.force_aa, row.expected.force_aa);
        EXPECT_EQ(startup_values.force_frameskip, row.expected.force_frameskip);
    }

    // A negative size from the settings is not forced either, even over a switch; an unknown key is
    // told by its name alone (a misspelt credential's value is never shown), a blank line not at all.
    reset();
    std::vector<std::string> told;
    apply_command_line({"/forcewidth:800", "/forceshadow:1024"}, &told);
    EXPECT_TRUE(told.empty());
    settings_file_t settings;
    // A key is all that stands before the equals sign, so "force_width " with its space is a
    // different, unknown key, and "=5" has an empty one. "diag" without a sign and "skip_logos="
    // with no value are told nothing about, nor is the known platform_client_id.
    settings.parse("force_widht=640\nforce_width =640\n\n=5\nplatform_client_secrte=s3cret\nforce_width=-5\n"
                   "force_aa=4x\ndiag\nskip_logos=\nsoftware_sync=on\nplatform_client_id=12345\n");
    apply_settings_overrides(settings, &told);
    // The order is part of the check: first the known keys with a doubtful value, then the unknown
    // ones sorted by name. That puts the empty key ahead of "force_widht", though it comes later
    // in the text.
    EXPECT_EQ(told, (std::vector<std::string>{
                        R"(kelodrav: kelodravvn.settings: force_width=-5: a size cannot be negative; taken as 0 (not forced))",
                        R"(kelodrav: kelodravvn.settings: force_aa=4x: taken as 4; "x" after the number is ignored)",
                        R"(kelodrav: kelodravvn.settings: software_sync=on: "on" is not a number; taken as 0)",
                        R"(kelodrav: kelodravvn.settings: unknown key "" ignored)",
                        R"(kelodrav: kelodravvn.settings: unknown key "force_widht" ignored)",
                        R"(kelodrav: kelodravvn.settings: unknown key "force_width " ignored (spaces are part of a key))",
                        R"(kelodrav: kelodravvn.settings: unknown key "platform_client_secrte" ignored)",
                    }));
    // The -5 became 0 and replaced the 800 from the switch; force_shadow has no key in these
    // settings, so its 1024 stays.
    EXPECT_EQ(startup_values.force_width, 0);
    EXPECT_EQ(startup_values.force_shadow, 1024);
    EXPECT_EQ(startup_values.force_aa, 4);
    EXPECT_EQ(startup_values.diag, 0);
}

} // namespace
