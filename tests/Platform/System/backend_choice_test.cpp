/*
 * Sets environment variables, calls platform::read_backend_choice() and checks either the choice
 * it fills in or the error text it gives. The cases sit in tables, and a new scoped_env_t is made
 * for each row. In the tables a null value means the variable is unset, while "" means it is set
 * but empty. Variables that a test does not vary may still come from the surrounding environment,
 * which is why several are unset by hand before the read.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/System/backend_choice.h"
#include "support/scoped_env.h"

using platform::display_backend;

TEST(BackendChoice, EnvironmentNamesTheBackends) {
    struct case_t {
        const char* display;
        const char* audio;
        const char* wav;
        display_backend want_display;
        bool want_device;
        const char* want_wav;
    };
    // With KELODRAV_AUDIO unset the device follows the display: on for the window, off for "none"
    // and "offscreen". "none" silences a window and "device" gives sound without one. An empty WAV
    // name counts as no file.
    const case_t cases[] = {
        // A player gets the window unless headless is asked for.
        {nullptr, nullptr, nullptr, display_backend::window, true, ""},
        {"", nullptr, nullptr, display_backend::window, true, ""},
        {"none", nullptr, nullptr, display_backend::none, false, ""},
        {"none", "none", "", display_backend::none, false, ""},
        {"offscreen", nullptr, nullptr, display_backend::offscreen, false, ""},
        {"window", nullptr, nullptr, display_backend::window, true, ""},
        {"window", "none", nullptr, display_backend::window, false, ""},
        // The file wins over the device, also over a window's.
        {"window", nullptr, "mix.wav", display_backend::window, false, "mix.wav"},
        {"none", "device", nullptr, display_backend::none, true, ""},
        {"none", "device", "mix.wav", display_backend::none, false, "mix.wav"},
    };
    for (const case_t& c : cases) {
        scoped_env_t env;
        const std::pair<const char*, const char*> vars[] = {
            {"KELODRAV_DISPLAY", c.display}, {"KELODRAV_AUDIO", c.audio}, {"KELODRAV_AUDIO_WAV", c.wav}};
        for (const auto& [name, value] : vars) {
            if (value)
                env.set(name, value);
            else
                env.unset(name);
        }
        platform::backend_choice_t choice;
        std::string error;
        ASSERT_TRUE(platform::read_backend_choice(choice, error)) << error;
        EXPECT_EQ(choice.display, c.want_display) << (c.display ? c.display : "unset");
        // True only for a value that was really given: unset and "" both end up as the window, as
        // "window" does, but only the last counts as named.
        EXPECT_EQ(choice.display_named, c.display && *c.display) << (c.display ? c.display : "unset");
        EXPECT_EQ(choice.audio_device, c.want_device) << (c.display ? c.display : "unset");
        EXPECT_EQ(choice.audio_wav, c.want_wav);
    }
}

TEST(BackendChoice, UnknownValuesAreRefusedWithTheirName) {
    for (const auto& [name, value] : {std::pair{"KELODRAV_DISPLAY", "windowed"}, std::pair{"KELODRAV_AUDIO", "speakers"},
                                      std::pair{"KELODRAV_SHADERS", "translate"}}) {
        scoped_env_t env;
        // The other variables are unset first, so the one bad value is the only thing the error
        // can be about.
        env.unset("KELODRAV_DISPLAY");
        env.unset("KELODRAV_AUDIO");
        env.unset("KELODRAV_SHADERS");
        env.set(name, value);
        platform::backend_choice_t choice;
        // A mark that shows whether a refused read touched the caller's choice.
        choice.audio_wav = "kept";
        std::string error;
        EXPECT_FALSE(platform::read_backend_choice(choice, error));
        // The error has to quote the setting as the user wrote it, such as
        // "KELODRAV_DISPLAY=windowed".
        EXPECT_NE(error.find(std::string(name) + "=" + value), std::string::npos) << error;
        EXPECT_EQ(choice.audio_wav, "kept"); // nothing half-read
    }
}

// Pictures are written by a display that draws, every N-th presented frame (60 unless given).
TEST(BackendChoice, PicturesNeedADisplayAndAWholeNumberOfFrames) {
    // want_every is compared only in rows that are ok, and says only in refused ones, where it may
    // be just a part of the error text.
    struct case_t {
        const char* display;
        const char* pictures;
        const char* every;
        bool ok;
        uint32_t want_every;
        const char* says;
    };
    // 9999999999 is refused because it does not fit in 32 bits, whose largest value is 4294967295.
    // The last row asks for no pictures and still fails, so a bad frame count is refused even when
    // nothing would use it.
    const case_t cases[] = {
        {"offscreen", "pics", nullptr, true, 60, ""},
        {"offscreen", "pics", "1", true, 1, ""},
        {"window", "pics", "250", true, 250, ""},
        {nullptr, "pics", nullptr, true, 60, ""}, // the window's pictures
        {"none", "pics", nullptr, false, 0, "KELODRAV_PICTURES=pics: pictures need a display that draws"},
        {"none", "pics", nullptr, false, 0, "KELODRAV_PICTURES=pics"},
        {"offscreen", "pics", "0", false, 0, "KELODRAV_PICTURE_EVERY=0: not a number of frames"},
        {"offscreen", "pics", "-5", false, 0, "KELODRAV_PICTURE_EVERY=-5"},
        {"offscreen", "pics", "9999999999", false, 0, "KELODRAV_PICTURE_EVERY=9999999999"},
        {"offscreen", nullptr, "abc", false, 0, "KELODRAV_PICTURE_EVERY=abc"},
    };
    for (const case_t& c : cases) {
        scoped_env_t env;
        // Audio settings left in the environment could make the read fail or change it for reasons
        // this table is not about.
        env.unset("KELODRAV_AUDIO");
        env.unset("KELODRAV_AUDIO_WAV");
        const std::pair<const char*, const char*> vars[] = {
            {"KELODRAV_DISPLAY", c.display}, {"KELODRAV_PICTURES", c.pictures}, {"KELODRAV_PICTURE_EVERY", c.every}};
        for (const auto& [name, value] : vars) {
            if (value)
                env.set(name, value);
            else
                env.unset(name);
        }
        platform::backend_choice_t choice;
        std::string error;
        EXPECT_EQ(platform::read_backend_choice(choice, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(choice.pictures, c.pictures ? c.pictures : "");
            EXPECT_EQ(choice.picture_every, c.want_every);
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
}

// The shaders are drawn from the content's programs unless the translated token streams are asked for.
TEST(BackendChoice, ShadersAreTheProgramsUnlessTranslatedIsAsked) {
    // Unset, empty and "programs" all mean the same; only "translated" switches. The first pair
    // spells out its type because nullptr alone would not be deduced as a const char*.
    for (const auto& [value, translated] : {std::pair<const char*, bool>{nullptr, false}, std::pair{"", false},
                                            std::pair{"programs", false}, std::pair{"translated", true}}) {
        scoped_env_t env;
        env.unset("KELODRAV_AUDIO");
        env.unset("KELODRAV_AUDIO_WAV");
        env.unset("KELODRAV_PICTURES");
        env.unset("KELODRAV_PICTURE_EVERY");
        // The display is held fixed, so the shader setting is the one thing that differs between
        // rows.
        env.set("KELODRAV_DISPLAY", "offscreen");
        if (value)
            env.set("KELODRAV_SHADERS", value);
        else
            env.unset("KELODRAV_SHADERS");
        platform::backend_choice_t choice;
        std::string error;
        ASSERT_TRUE(platform::read_backend_choice(choice, error)) << error;
        EXPECT_EQ(choice.translated_shaders, translated) << (value ? value : "unset");
    }
}
